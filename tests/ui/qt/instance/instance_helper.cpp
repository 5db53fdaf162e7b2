// Starts like a program would: instance_helper usb|232 [notify|die]
//   notify: a later start; prints "delivered" or "not delivered", exits 0,
//           or prints "first" and exits 2 if no instance was running.
//   die:    takes the guard and ends without any clean-up, as a crash would.

#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "ui/qt/instance/SingleInstanceGuard.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 64;
    const auto& profile =
        std::strcmp(argv[1], "usb") == 0 ? linamp::UsbProfile() : linamp::SerialProfile();
    const bool die = argc > 2 && std::strcmp(argv[2], "die") == 0;

    auto* guard = new linamp::SingleInstanceGuard(profile);
    if (guard->TryAcquire()) {
        std::puts(die ? "acquired" : "first");
        std::fflush(stdout);
        if (die) _exit(0);
        delete guard;
        return 2;
    }
    std::puts(guard->NotifyRunningInstance() ? "delivered" : "not delivered");
    delete guard;
    return 0;
}
