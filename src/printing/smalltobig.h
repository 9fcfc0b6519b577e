#pragma once

#include "money.h"

#include <QString>

// An amount in Chinese financial capitals, as printed on delivery notes:
// every digit keeps its unit word (zeros are neither dropped nor merged), the
// result always ends with 角 and 分, and a negative amount starts with 负 even
// when it rounds to zero. Digits above 仟亿 get no unit word.
//
// The amount is rounded once, half away from zero, from the value given to
// fen: 0.00499 is 零元零角零分 and 0.005 is 零元零角壹分. Any amount Money
// holds can be written; an amount outside Money's range (and a double that is
// not finite) gives SmallToBigOutOfRange() instead, never a zero.
QString SmallToBig(const Money &amount);
// A double stands for the shortest decimal that reads back as the same double
// (1.005 is 1.005, not 1.00499999999999989...).
QString SmallToBig(double amount);
// Decimal text of any length ("-12.345", "1,234.5", blanks around it), rounded
// from all its digits. Text that is not a number counts as 0, as amounts do.
QString SmallToBig(const QString &amount);

// The text printed in place of an amount that cannot be written.
QString SmallToBigOutOfRange();
