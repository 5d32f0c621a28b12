#pragma once
// Where the programs' windows open. A window nobody placed was left to the window manager,
// which may put it anywhere, also where its foot (the agent's status line) is off the screen.
// Such a window now opens centred on the available area of its screen, no larger than that
// area, so it is seen whole. A window its program places itself (Dulvan's settings and
// connection-error windows) keeps its place, and dialogs (message boxes, file dialogs) keep
// the toolkit's own placement over their parent.
namespace zel::apps {

// Places each top-level window of the application as it is first shown. Install once, after
// the QApplication is made.
void KeepWindowsOnScreen();

}  // namespace zel::apps
