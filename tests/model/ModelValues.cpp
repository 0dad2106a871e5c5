/*
 * Converts between the model's text values and the forms the two sides store: dates as day
 * numbers, bodies as RVF or ink bytes. Both kinds of body are built by bodyDocument and judged by
 * formatOf, so a change to how one marks rich or bold text needs the same change in the other.
 * Dates and line ends are brought to one spelling, because the model compares values as plain
 * strings.
 */
#include "ModelValues.h"

#include <cmath>
#include <cstdio>

#include "common/Clock.h"
#include "platform/richink/InkFormat.h"
#include "platform/richtext/Document.h"
#include "platform/richtext/Rvf.h"

namespace model {

std::string formatDateTime(DateTime value) {
    if (common::isEmptyDate(value)) {
        return {};
    }
    const common::DateParts parts = common::decodeDateTime(value);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    std::string formatted = text;
    // Whole seconds get no suffix, so an exact time gives back the text it was parsed from, while
    // one that is 250 ms off ends in ".250" and compares as different.
    if (parts.millisecond != 0) {
        formatted += "." + std::to_string(parts.millisecond);
    }
    return formatted;
}

std::string formatDay(DateTime value) {
    return common::isEmptyDate(value) ? std::string() : formatDateTime(value).substr(0, 10);
}

DateTime parseDateTime(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    common::DateParts parts;
    // Reading stops after the seconds, so a millisecond suffix is dropped. A text with only a day,
    // as formatDay writes it, leaves the time fields as DateParts starts them.
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.year, &parts.month, &parts.day,
                &parts.hour, &parts.minute, &parts.second);
    return common::encodeDateTime(parts);
}

DateTime today() {
    // The whole part of a DateTime counts days and the fraction is the time of day, so rounding
    // down leaves midnight.
    return std::floor(common::localNow());
}

std::string keyOf(const std::string& label) {
    // "K12 amber" gives "K12". Without a separator the search gives npos and the whole label is
    // the key; a label that starts with a blank has an empty key.
    return label.substr(0, label.find_first_of(" \r\n"));
}

std::string randomWords(Random& random, int count) {
    static const std::vector<std::string> words{"amber",   "birch", "cedar",  "delta", "ember",
                                                "fjord",   "grove", "heron",  "inlet", "juniper",
                                                "kestrel", "larch", "meadow", "north"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        // One draw per word, so a different count or word list changes everything a seed chooses
        // afterwards.
        text += (i == 0 ? "" : " ") + random.pick(words);
    }
    return text;
}

std::string withLfLineEnds(std::string text) {
    // The search resumes where the "\n" moved into the erased place. A "\r" without "\n" after it
    // stays.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    // Without the cast, bytes from 128 up, as in UTF-8 letters, would be negative where char is
    // signed and would be trimmed as blanks.
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) {
        --last;
    }
    return text.substr(first, last - first);
}

const char* formatName(BodyFormat format) {
    switch (format) {
        case BodyFormat::Rich:
            return "rich";
        case BodyFormat::Bold:
            return "bold";
        case BodyFormat::Plain:
            break;
    }
    return "plain";
}

namespace {

// Plain: the text as one run. Otherwise one paragraph a line, and in the first the words
// after the first one in a run of their own: bold (Bold), bold, red and Courier (Rich).
richtext::Document bodyDocument(const std::string& text, BodyFormat format) {
    if (format == BodyFormat::Plain) {
        return richtext::loadPlainText(text);
    }
    richtext::Document document;
    richtext::TextStyle marked;
    marked.bold = true;
    if (format == BodyFormat::Rich) {
        marked.color = 0xFF0000;
        marked.fontName = "Courier New";
    }
    // The style has to be complete before this call, since the runs below carry only its index.
    // Unmarked runs use style 0.
    const int markedStyle = document.styles.textStyleFor(marked);
    std::size_t start = 0;
    // With <=, a text ending in "\n" still gets its last, empty paragraph, and an empty text gets
    // one paragraph.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        richtext::Paragraph paragraph;
        if (document.paragraphs.empty()) {
            const std::size_t blank = line.find(' ');
            paragraph.items.push_back(richtext::TextRun{0, line.substr(0, blank)});
            if (blank != std::string::npos) {
                // The blank goes into the marked run: "amber birch cedar" becomes "amber" and "
                // birch cedar", so the joined text stays the same. A first line of one word gets
                // no marked run, and the body then reads back as plain.
                paragraph.items.push_back(richtext::TextRun{markedStyle, line.substr(blank)});
            }
        } else {
            paragraph.items.push_back(richtext::TextRun{0, line});
        }
        document.paragraphs.push_back(std::move(paragraph));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return document;
}

std::string formatOf(const richtext::Document& document) {
    BodyFormat found = BodyFormat::Plain;
    for (const richtext::Paragraph& paragraph : document.paragraphs) {
        for (const richtext::Item& item : paragraph.items) {
            const auto* run = std::get_if<richtext::TextRun>(&item);
            if (run == nullptr || run->textStyle < 0 ||
                run->textStyle >= static_cast<int>(document.styles.textStyles.size())) {
                continue;
            }
            const richtext::TextStyle& style =
                document.styles.textStyles[static_cast<std::size_t>(run->textStyle)];
            // Rich is final, because bold replaces only plain and a later bold run cannot lower
            // it. A bold, red Courier run in a document of one paragraph counts as bold.
            if (style.bold && style.color == 0xFF0000 && style.fontName == "Courier New" &&
                document.paragraphs.size() >= 2) {
                found = BodyFormat::Rich;
            } else if (style.bold && found == BodyFormat::Plain) {
                found = BodyFormat::Bold;
            }
        }
    }
    return formatName(found);
}

}  // namespace

std::vector<std::uint8_t> descriptionRvf(const std::string& text, BodyFormat format) {
    return richtext::saveRvf(bodyDocument(text, format));
}

std::vector<std::uint8_t> noteInk(const std::string& text, BodyFormat format) {
    return richink::saveInk(bodyDocument(text, format));
}

// Both outputs are set only once the bytes have loaded, so on false the caller's values stand;
// readDescription counts on that for its "plain".
bool readRvf(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& format) {
    richtext::Document document;
    if (!richtext::loadRvf(bytes, document)) {
        return false;
    }
    text = withLfLineEnds(richtext::savePlainText(document));
    format = formatOf(document);
    return true;
}

bool readInk(const std::vector<std::uint8_t>& bytes, std::string& text, std::string& format) {
    richtext::Document document;
    if (!richink::loadInk(bytes, document)) {
        return false;
    }
    text = withLfLineEnds(richtext::savePlainText(document));
    format = formatOf(document);
    return true;
}

}  // namespace model
