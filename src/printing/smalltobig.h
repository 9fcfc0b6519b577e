#pragma once

#include "money.h"

#include <QString>

// An amount in Chinese financial capitals, as printed on delivery notes:
// every digit keeps its unit word (zeros are neither dropped nor merged), the
// result always ends with 角 and 分, and a negative amount starts with 负 even
// when it rounds to zero. Digits above 仟亿 get no unit word.
QString SmallToBig(double amount);
QString SmallToBig(const Money &amount);
