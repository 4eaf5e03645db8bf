// SPDX-License-Identifier: GPL-3.0-or-later
// Application-wide set-up shared by the program and its widget tests: names,
// version, icon, Qt's Russian texts and the classic widget style the layout
// is drawn for.
#pragma once

namespace window {

// Call once, after the QApplication is constructed.
void SetUpApplication();

}  // namespace window
