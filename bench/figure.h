// One line per headline figure, in a form scripts/bench-all gathers into its closing table:
//   FIGURE<TAB>name<TAB>value<TAB>goal<TAB>met|not met|-
// The human-readable lines around it stay as they are; this is only the summary's feed.
#pragma once

#include <cstdio>

namespace velmora::bench {

enum class Goal { Met, NotMet, None };

inline Goal goal_of(bool met) {
    return met ? Goal::Met : Goal::NotMet;
}

inline void figure(const char* name, const char* value, const char* goal, Goal met) {
    const char* verdict = met == Goal::Met ? "met" : met == Goal::NotMet ? "not met" : "-";
    std::printf("FIGURE\t%s\t%s\t%s\t%s\n", name, value, goal, verdict);
    std::fflush(stdout);
}

}  // namespace velmora::bench
