// Every program these tests start inherits this: on a machine busy with the
// whole suite (two cores, the sanitisers) the timer thread can be held off
// past its first tick's usual wait without anything being wrong with it, and
// a run that ends there tells nothing of what the test looks at.
#include <cstdlib>

namespace {

const bool timerstart = [] { return setenv("VAROVM_TIMERSTART", "60000", 0) == 0; }();

}  // namespace
