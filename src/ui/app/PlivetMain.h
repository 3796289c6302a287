#pragma once

#include <functional>

class PlivetApp;

// The whole start-up of the program, as the executable runs it: the process locale, the
// application object and its names and icon, the stored appearance, the program itself and the
// event loop. A caller in the same process (the scenario test) passes `started`, which runs once
// the program has started, before the loop; the loop's exit code is returned.
class PlivetMain {
public:
    using Started = std::function<void(PlivetApp& app)>;
    static int run(int argc, char** argv, const Started& started = {});
};
