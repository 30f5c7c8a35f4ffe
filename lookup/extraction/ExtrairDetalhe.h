#pragma once
// Cuts one detail text out of the records text: the first stretch of a line that
// begins where the key is followed by a double quote, then every prefix
// (key, double quote, colon, double quote) removed, then every closing pair
// (double quote, comma) removed, each removal in one pass from the left.

#include "DetailExtraction.h"
#include "DetailPattern.h"

#include <QString>

// The pattern of the row's key is compiled once and may serve any number of
// records texts. Never fails: a key that does not occur gives three empty texts.
DetailExtraction ExtrairDetalhe(const QString& recordsText, DetailPattern& pattern);
