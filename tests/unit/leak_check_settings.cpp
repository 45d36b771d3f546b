// Settings for the leak checker of the sanitizer builds, linked straight into every test program
// and fuzz target (the checker's runtime has defaults of its own, so a copy in a static library
// would never be pulled in).

// ncurses keeps one allocation per process for good (its pre-screen state): every program that
// opened a terminal console would otherwise fail at exit.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker looks up
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
