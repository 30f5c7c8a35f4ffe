#pragma once
// One detail cut out of the records text, with the texts of each step of the cut.

#include <QString>

struct DetailExtraction {
    QString match;       // the matched stretch, empty when the key does not occur
    QString afterPrefix; // the match without the prefixes
    QString detail;      // that text without the closing pairs
};
