// A step of a test taken as an ordinary user where the test runs as root,
// who reads every file whatever its mode: while it lives, the thread that
// made it acts as "nobody" (65534), so a file without read permission is
// unreadable to it; other threads stay as they were. Where the test runs as
// an ordinary user already, it changes nothing. What the step touches must
// be open to that user (a folder of mode 0777).
#pragma once

class OrdinaryUser {
 public:
  OrdinaryUser();
  ~OrdinaryUser();
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;
  // False when root could not become that user.
  bool Taken() const { return taken_; }

 private:
  bool switched_ = false;
  bool taken_ = true;
};
