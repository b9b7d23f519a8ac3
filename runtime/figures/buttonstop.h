// A drawn button's place in the keyboard's round. Drawn figures are no
// windows and never get the focus, so Tab would pass them by; a button stop
// is a windowed control of no size at the figure's place, a Tab stop of its
// form, that hands the focus and the keys on to the figure: the figure shows
// the focus (its Focused byte, a dotted frame) while the stop has it, and
// Space or Return pressed and released there press and release the figure
// as the pointer does (its edge bytes and pressed state), which is what the
// screen's code reads as a click.
#pragma once

class TControl;

// Gives a drawn button figure (kind 121) its stop, once; the stop takes the
// focus only while the figure is shown and enabled. False for a figure of
// another kind, or one without a parent.
bool AddButtonStop(TControl* figure);
