#pragma once
// The claim of each request a pass of the monitor meets, and what is told about the claims that
// cannot be had: a request is answered only under its claim (or, on a share that cannot lock at
// all, without one, as the only program on the folder), and one that cannot be claimed now
// waits for a later pass without stopping the others.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/claims.h"

namespace zel::processor {

class RequestClaims {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How long another program may hold a request's claim before that is told: an answer takes
    // seconds, so a claim held for minutes is a program that stopped while it held it.
    static constexpr std::chrono::minutes kHeldTooLong{5};
    // How often a claims file that cannot be used is told again while it lasts.
    static constexpr std::chrono::minutes kTellAgain{5};

    // `clock` paces what is told (tests put in their own).
    explicit RequestClaims(Clock clock = std::chrono::steady_clock::now);

    // The claim of the request `path` (Windows form) when it may be answered now: claimed, or
    // unclaimed on a share that cannot lock at all (told once). Nothing when it is passed over
    // this pass: gone; held by another (told once per request and wait when it is held past
    // kHeldTooLong); or its claim cannot be had (told at once and every kTellAgain while it
    // lasts). Each telling goes to the error stream and to the foot of the monitor.
    std::optional<platform::FileClaim> Claim(const std::string& path);

private:
    void Tell(const std::string& text);

    Clock clock_;
    bool toldUnavailable_ = false;
    std::optional<std::chrono::steady_clock::time_point> failureTold_;
    // The requests held by another program since when, and whether that was told.
    struct Wait {
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point met;  // the last pass that met it held
        bool told = false;
    };
    std::map<std::string, Wait> held_;
};

}  // namespace zel::processor
