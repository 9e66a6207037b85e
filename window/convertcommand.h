// The conversion of the upper pane's text, on the pane's Unicode text.
#pragma once

#include "convert/convert.h"

#include <QString>

#include <cstddef>

namespace quillaby {

struct TPaneConversion {
    QString Converted;
    std::size_t Consumed = 0; // characters gone through, CR and LF included
};

// Runs ConvertToReferences over text through its UTF-8 form: every character
// of any script comes back, converted or as it was.
TPaneConversion ConvertPaneText(const QString& text, const TConvertOptions& options);

} // namespace quillaby
