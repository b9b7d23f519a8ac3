// The up-down control: two arrow buttons that step a position between Min
// and Max by Increment. Attached to a partner control (Associate) it stands
// at the partner's left or right edge, inside the partner's former bounds,
// and writes every new position into the partner's text.
#pragma once
#include "platform/controls/controls.h"

enum TUDOrientation { udVertical, udHorizontal };
enum TUDAlignButton { udLeft, udRight };

class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TComponent* owner);
  ~TUpDown() override;
  std::string ClassName() const override { return "TUpDown"; }

  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation o);
  TUDAlignButton AlignButton() const { return align_; }
  // Moves the control to the partner's other edge when attached.
  void SetAlignButton(TUDAlignButton a);

  TWinControl* Associate() const { return associate_; }
  // Attaches to c (null detaches); the partner shrinks by the control's width
  // and keeps its text until the position next changes.
  void SetAssociate(TWinControl* c);

  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetMin(int v);
  void SetMax(int v);
  int Position() const { return position_; }
  // Clamped to Min..Max (whichever order they are in); OnChange and the
  // partner's text when it changed.
  void SetPosition(int p);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = v; }
  // Stepping past an end goes round to the other one.
  bool Wrap = false;

  TNotifyEvent OnChange;

  // A press on the upper (vertical) or right (horizontal) half steps up.
  void Step(bool up);
  void PaintWindow() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  void Dispatch(TMessage& m) override;
  void KeyDown(WORD& key, TShiftState s) override;

 private:
  void PlaceBesideAssociate();
  int Low() const { return min_ < max_ ? min_ : max_; }
  int High() const { return min_ < max_ ? max_ : min_; }

  TUDOrientation orientation_ = udVertical;
  TUDAlignButton align_ = udRight;
  TWinControl* associate_ = nullptr;
  int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
  int pressed_ = 0;  // 1 up, -1 down, 0 none
};
