#!/usr/bin/env python3
"""kov.sh's settings reach the build as they would on a fresh folder: a
build folder configured under other settings (CI=true or not, sanitized or
not) is configured again, and one configured under the same settings only
builds. KOV_JOBS that is no number of jobs is said before any work starts.
cmake is a stand-in that records how it was called.

Usage: kov_build_settings_test.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

STUB = """#!/bin/sh
echo "$*" >> "$KOV_CMAKE_LOG"
"""

CACHE = "CMAKE_BUILD_TYPE:STRING={type}\nKOV_SANITIZE:BOOL={san}\nKOV_WERROR:BOOL={werror}\n"


def main():
    script = os.path.join(sys.argv[1], "kov.sh")
    work = tempfile.mkdtemp(prefix="kov-build-settings.")
    failures = []
    try:
        stubs = os.path.join(work, "stubs")
        os.mkdir(stubs)
        with open(os.path.join(stubs, "cmake"), "w") as f:
            f.write(STUB)
        os.chmod(os.path.join(stubs, "cmake"), 0o755)
        log = os.path.join(work, "cmake.log")
        build = os.path.join(work, "build")
        os.mkdir(build)
        open(os.path.join(build, "build.ninja"), "w").close()

        def configure(env, cache):
            """Whether configure_and_build configured the folder again, and with what."""
            with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
                f.write(CACHE.format(**cache))
            if os.path.exists(log):
                os.remove(log)
            base = {"PATH": stubs + ":/usr/bin:/bin", "KOV_CMAKE_LOG": log, "KOV_BUILD_DIR": build, "KOV_JOBS": "1"}
            r = subprocess.run(["bash", "-c", 'source "$0" && configure_and_build', script],
                               env=dict(base, **env), capture_output=True, encoding="utf-8", timeout=60)
            calls = open(log).read().splitlines() if os.path.exists(log) else []
            configured = [c for c in calls if c.startswith("-S ")]
            return r.returncode, configured[0] if configured else None

        debug = dict(type="RelWithDebInfo", san="OFF", werror="OFF")
        release = dict(type="Release", san="OFF", werror="ON")
        sanitized = dict(type="RelWithDebInfo", san="ON", werror="OFF")
        # (settings, what the folder holds, configured again with)
        for env, cache, wanted in (({"CI": "true"}, debug, "-DCMAKE_BUILD_TYPE=Release -DKOV_SANITIZE=OFF -DKOV_WERROR=ON"),
                                   ({}, release, "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_SANITIZE=OFF -DKOV_WERROR=OFF"),
                                   ({"CI": "true", "KOV_SANITIZE": "1"}, release,
                                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_SANITIZE=ON -DKOV_WERROR=OFF"),
                                   ({"CI": "true"}, release, None), ({}, debug, None),
                                   ({"KOV_SANITIZE": "1"}, sanitized, None)):
            status, configured = configure(env, cache)
            ok = status == 0 and (configured is None if wanted is None else configured is not None and wanted in configured)
            if not ok:
                failures.append("settings %s on a folder of %s: exit %d, configured %r, wanted %r"
                                % (env, cache, status, configured, wanted))

        for jobs in ("abc", "0", "-2", " 3", "99999"):
            # Were it taken, the stand-in cmake would build nothing.
            env = dict(os.environ, KOV_JOBS=jobs, KOV_BUILD_DIR=build, KOV_CMAKE_LOG=log,
                       PATH=stubs + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
            r = subprocess.run(["bash", script, "build"], env=env, capture_output=True, encoding="utf-8", timeout=60)
            said = '== KOV_JOBS="%s": not a number of parallel jobs (1 to 1024)\n' % jobs
            if r.returncode != 2 or r.stderr != said:
                failures.append("KOV_JOBS=%r: exit %d, %r" % (jobs, r.returncode, r.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
