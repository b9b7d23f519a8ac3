// What a higher layer attaches to a control and paints through the paint
// hook it installs (FigureInputHooks). The control layer keeps it without
// knowing what it is; the owner turns it back into its own type.
#pragma once

class TRunObject {
 public:
  virtual ~TRunObject() = default;
};
