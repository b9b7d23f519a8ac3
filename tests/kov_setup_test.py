#!/usr/bin/env python3
"""kov.sh's set-up as a new user would run it: a throw-away user with
password-less sudo, in a clean clone of the repository. The emulator's
registration writes to stand-ins for binfmt_misc and /etc/binfmt.d (owned by
root, so only sudo can write them); the machine's own registration is never
touched.

Usage: kov_setup_test.py SOURCE_DIR   (exit 77 when not root, or without
useradd, sudo or git, or when SOURCE_DIR is no git repository)
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
ENTRY = (r":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:"
         r"\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:"
         r"/usr/bin/qemu-i386-static:F")

failures = []


def check(ok, what, detail=""):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
        if detail:
            print(detail)


def as_user(user, clone, script, **env):
    """Runs a bash script as the user in the clone; (status, stderr)."""
    settings = ["%s=%s" % kv for kv in env.items()]
    r = subprocess.run(["runuser", "-u", user, "--", "env", "-i", "HOME=/home/" + user,
                        "PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"] + settings + ["bash", "-c", script],
                       cwd=clone, capture_output=True, encoding="utf-8", errors="replace", timeout=900)
    return r.returncode, r.stdout + r.stderr


def main():
    source = sys.argv[1]
    if os.geteuid() != 0:
        print("not root: no user can be made")
        return SKIP
    for tool in ("useradd", "userdel", "sudo", "git", "runuser"):
        if not shutil.which(tool):
            print(tool + " missing")
            return SKIP
    if subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], capture_output=True).returncode != 0:
        print("the source is no git repository")
        return SKIP
    user = "kovsetup%d" % (os.getpid() % 100000)
    sudoers = "/etc/sudoers.d/" + user
    work = tempfile.mkdtemp(prefix="kov-setup-")
    os.chmod(work, 0o755)
    try:
        subprocess.run(["useradd", "-m", "-s", "/bin/bash", user], check=True)
        with open(sudoers, "w") as f:
            f.write("%s ALL=(ALL) NOPASSWD:ALL\n" % user)
        os.chmod(sudoers, 0o440)
        clone = os.path.join(work, "clone")
        subprocess.run(["git", "clone", "--quiet", source, clone], check=True)
        pw = pwd.getpwnam(user)
        for d, _, files in os.walk(clone):
            for n in [d] + [os.path.join(d, f) for f in files]:
                os.lchown(n, pw.pw_uid, pw.pw_gid)

        # The whole set-up, everything already installed: nothing stops it.
        status, out = as_user(user, clone, "./kov.sh setup")
        check(status == 0, "the set-up runs to its end for a sudo user", out)

        # Registration through sudo, now and for every start.
        fake = os.path.join(work, "binfmt_misc")
        os.mkdir(fake)
        open(os.path.join(fake, "register"), "w").close()
        entries = os.path.join(work, "etc", "binfmt.d")
        os.makedirs(os.path.dirname(entries))
        status, out = as_user(user, clone, "source ./kov.sh && register_i386_emulator",
                              KOV_BINFMT_MISC=fake, KOV_BINFMT_D=entries)
        check(status == 0, "a sudo user registers the emulator", out)
        conf = os.path.join(entries, "kovant-qemu-i386.conf")
        ok = os.path.isfile(conf) and open(conf).read() == ENTRY + "\n" and os.stat(conf).st_uid == 0
        check(ok, "a binfmt.d entry, written through sudo, registers it at each start", out)
        with open(os.path.join(fake, "register")) as f:
            check(f.read() == ENTRY, "the emulator is registered with binfmt_misc now", out)

        # Where binfmt_misc cannot be mounted: a clear word, and the entry for later starts.
        shutil.rmtree(entries)
        status, out = as_user(user, clone, "source ./kov.sh && register_i386_emulator",
                              KOV_BINFMT_MISC=os.path.join(work, "no-binfmt_misc"), KOV_BINFMT_D=entries)
        check(status == 1 and "binfmt_misc cannot be mounted" in out and "Register the emulator on the host" in out,
              "without binfmt_misc it says what to do", out)
        check(os.path.isfile(conf), "the binfmt.d entry is written all the same", out)

        # The suite under the emulator: the command runs with every 32-bit
        # program emulated, through an entry of its own that is taken away
        # after it (where they are emulated already, it only runs).
        stand_in = os.path.join(work, "binfmt_test")
        os.mkdir(stand_in)
        open(os.path.join(stand_in, "register"), "w").close()
        emulated = subprocess.run(["bash", "-c", "source ./kov.sh && i386_emulated"], cwd=clone).returncode == 0
        status, out = as_user(user, clone, "source ./kov.sh && with_emulator bash -c 'echo ran; exit 3'",
                              KOV_BINFMT_MISC=stand_in)
        with open(os.path.join(stand_in, "register")) as f:
            registered = f.read()
        if emulated:
            check(status == 3 and "ran" in out and registered == "", "already emulated: the command only runs", out)
        else:
            # The stand-in registers nothing, so the programs still run natively: refused, and the entry removed.
            taken_away = os.path.join(stand_in, "kovant-test-i386")
            check(status == 1 and "ran" not in out and registered == ENTRY.replace(":qemu-i386:", ":kovant-test-i386:")
                  and os.path.isfile(taken_away) and open(taken_away).read() == "-1",
                  "a native machine registers an entry of its own for the run and takes it away", out)

        # Without sudo: what to run as root.
        os.remove(sudoers)
        status, out = as_user(user, clone, "source ./kov.sh && register_i386_emulator",
                              KOV_BINFMT_MISC=fake, KOV_BINFMT_D=entries)
        check(status == 1 and "registering the 32-bit emulator needs root" in out and "qemu-user-static" in out,
              "a user without sudo is told what to run as root", out)
    finally:
        if os.path.exists(sudoers):
            os.remove(sudoers)
        subprocess.run(["userdel", "-r", user], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
