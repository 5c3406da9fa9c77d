#pragma once
// The control that has the keyboard focus must be plain to see in every window and colour
// scheme: push buttons, check boxes and radio buttons with the focus get a frame in the
// scheme's highlight colour (the platform's own marks are faint or missing in some styles).
class QApplication;

namespace ktn::ui {

// Wraps the application's style once; every window of the program gets the marks.
void installFocusMarks(QApplication& app);

} // namespace ktn::ui
