// What a higher layer attaches to a control: the run time's screen object.
// The control layer keeps it and hands it to the paint hook that layer
// installs, knowing nothing else of it; the owner turns it back into its
// own type.
#pragma once

class TRunObject {
 public:
  virtual ~TRunObject() = default;
};
