#pragma once
// What the toolkit writes to the error stream on its own. Both programs' error streams are
// what an administrator reads when nobody watches (box texts, the agent's own lines); the
// toolkit's warnings there (no runtime folder set, a platform without some window hint, a tray
// signal the platform lacks) need no action and would bury them. Its critical and fatal
// messages stay.
namespace zel::apps {

// Turns the toolkit's debug, info and warning messages off by default. Call first thing in
// main, before the QApplication is made (some are written while it is made). Rules in the
// environment (QT_LOGGING_RULES, e.g. "*.warning=true") still win over this default.
void KeepToolkitWarningsOut();

}  // namespace zel::apps
