// Feeds arbitrary replies of the handheld to the desktop's document readers, as the loaders
// do: the reply's wire text is parsed and its first node read into a record of the kind the
// first byte chooses. A reader may refuse a number or a date with the conversion error, the
// one error the loaders let through to the run; anything else (a crash, a hang, another
// exception) is a fault.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cebridge/xml/XMLMgr.h"
#include "common/ConversionError.h"
#include "common/Wire.h"
#include "convert/AppointmentDocument.h"
#include "convert/ContactDocument.h"
#include "convert/NoteDocument.h"
#include "convert/TaskDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t kind = data[0] % 4;
    CXMLMgr xml;
    xml.LoadXml(common::decodeWireText(std::span(data + 1, size - 1)));
    XMLNode record = xml.GetFirstChild(xml.GetDocument());
    // No converter library: a note's content is read past, as when the plugin is missing.
    static richink::InkConverter converter{std::filesystem::path()};
    try {
        switch (kind) {
            case 0: {
                xTaskData task;
                readTaskDocument(xml, record, task);
                break;
            }
            case 1: {
                xAppointmentData appointment;
                readAppointmentDocument(xml, record, appointment);
                break;
            }
            case 2: {
                xAddrBookData contact;
                readContactDocument(xml, record, contact,
                                    [](xAddrBookData& owner, std::int32_t rno,
                                       std::string_view name, std::string_view value) {
                                        auto field = std::make_unique<xAddrBookField>();
                                        field->rno = rno;
                                        field->fieldName = std::string(name);
                                        field->stringValue = std::string(value);
                                        owner.fields.push_back(std::move(field));
                                    });
                break;
            }
            default: {
                xNoteData note;
                readNoteDocument(xml, record, note, converter);
                break;
            }
        }
    } catch (const common::ConversionError&) {
        // A number or a date that does not parse: the run ends with the error box.
    }
    return 0;
}
