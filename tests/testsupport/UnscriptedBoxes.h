#pragma once

// What answers the boxes, file choosers and one-line questions that no test
// scripted: each fails the running test at once with its text (then takes
// the box's default answer or gives up, as the command line does), so a
// box nobody expected never waits for a user or a timeout. A test that
// expects boxes installs ScriptedMessages (or its own service) over these.
namespace UnscriptedBoxes {

// Installs them for the rest of the run (the shared test main does).
void install();
// A box came while no test function ran (the run then fails).
bool seenOutsideTests();

} // namespace UnscriptedBoxes
