#pragma once

// The quick-code tables (generated; see tools/gen_imcode_table.py).
// Syllable 0 is empty; a cell holds the number of the syllable of the GBK
// character at (lead − 0x81) × 191 + (trail − 0x40), 0 for none.
constexpr int IMCodeTableSize = 126 * 191;

extern const int IMCodeSyllableCount;
extern const char *const IMCodeSyllables[];
extern const unsigned short IMCodeCharTable[IMCodeTableSize];

// A character whose other readings start with other letters than the one of
// its cell: those initials, upper case, without the cell's own.
struct IMCodeExtra {
    unsigned short cell;
    char initials[8];
};
// Sorted by cell.
extern const int IMCodeExtraCount;
extern const IMCodeExtra IMCodeExtras[];
