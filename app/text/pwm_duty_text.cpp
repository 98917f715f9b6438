#include "text/pwm_duty_text.h"

QString PwmDutyText(int tenths) { return QString::asprintf("%2.1f", tenths * 0.1); }
