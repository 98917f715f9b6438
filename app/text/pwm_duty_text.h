#pragma once
// A PWM duty in tenths of a percent as the duty boxes show it: percent with
// one decimal, at least two characters ("0.0", "50.5", "100.0").

#include <QString>

QString PwmDutyText(int tenths);
