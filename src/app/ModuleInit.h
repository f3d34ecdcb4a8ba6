#pragma once

// Module start-up and shut-down of the whole program: the logger registry and the debug log,
// the configuration read at start, the start-dialog setting and the class registrations.
// Shut-down runs in reverse order.
class TModuleInit {
public:
    TModuleInit();
    ~TModuleInit();
    TModuleInit(const TModuleInit&) = delete;
    TModuleInit& operator=(const TModuleInit&) = delete;

    static void Startup();
    static void Shutdown();
};
