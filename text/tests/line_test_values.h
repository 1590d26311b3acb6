// Values the line composition tests share: points to Fixed and back, and an H&J set.
#pragma once

#include "text/composition/line_metrics.h"
#include "toolbox/types.h"

namespace line_test {

constexpr Fixed pt(double v) { return Fixed(v * 65536); }
inline double points(Fixed v) { return v / 65536.0; }

// Word spacing 75 % to 150 % (optimum 100 %), character spacing 0 to 1/8 en (optimum 1/16).
inline SpacingValues hjSet() {
    SpacingValues hj;
    hj.wordMin = pt(-0.25);
    hj.wordOpt = 0;
    hj.wordMax = pt(0.5);
    hj.charMin = 0;
    hj.charOpt = pt(0.0625);
    hj.charMax = pt(0.125);
    return hj;
}

}  // namespace line_test
