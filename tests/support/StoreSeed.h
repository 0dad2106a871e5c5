#pragma once
// Items put into the handheld's store from a test, as any program on the handheld could:
// the test logs on only meanwhile, so that the host finds the store closed again.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/DateTime.h"
#include "common/Status.h"
#include "platform/device/Device.h"
#include "platform/device/pim/PocketOutlook.h"

// A new item of the default folder `folderId`, filled by `fill` and saved; its OID.
inline std::int32_t seedStoreItem(int folderId, const std::function<void(poom::PimItem&)>& fill) {
    poom::Application application(device::storePath());
    EXPECT_EQ(application.Logon(), common::S_OK) << application.LastError();
    poom::Folder folder;
    EXPECT_EQ(application.GetDefaultFolder(folderId, folder), common::S_OK);
    std::optional<poom::PimItem> item;
    EXPECT_EQ(folder.GetItems().Add(item), common::S_OK);
    if (!item) {
        return 0;
    }
    fill(*item);
    EXPECT_EQ(item->Save(), common::S_OK);
    std::int32_t oid = item->Oid();
    application.Logoff();
    return oid;
}

// Changes the item of `oid` in the default folder `folderId` with `change` and saves it, or
// deletes it when `change` is none, as a program on the handheld could between two calls of
// the desktop.
inline void changeStoreItem(int folderId, std::int32_t oid,
                            const std::function<void(poom::PimItem&)>& change) {
    poom::Application application(device::storePath());
    EXPECT_EQ(application.Logon(), common::S_OK) << application.LastError();
    poom::Folder folder;
    EXPECT_EQ(application.GetDefaultFolder(folderId, folder), common::S_OK);
    std::optional<poom::PimItem> item;
    EXPECT_EQ(folder.GetItems().Find("[Oid]=" + std::to_string(oid), item), common::S_OK);
    if (!item) {
        ADD_FAILURE() << "no item " << oid;
        return;
    }
    if (change) {
        change(*item);
        EXPECT_EQ(item->Save(), common::S_OK);
    } else {
        EXPECT_EQ(item->Delete(), common::S_OK);
    }
    application.Logoff();
}

// A daily appointment `subject` from 2 March 2009 without end, whose occurrence of the 3rd
// is deleted and whose occurrence of the 4th is moved to 11:00 and renamed.
inline std::int32_t seedSeriesWithExceptions(const std::string& subject) {
    auto at = [](int year, int month, int day, int hour = 0, int minute = 0) {
        return common::encodeDateTime({year, month, day, hour, minute, 0});
    };
    return seedStoreItem(poom::kFolderCalendar, [&](poom::PimItem& appointment) {
        appointment.SetText("Subject", subject);
        appointment.SetDate("Start", at(2009, 3, 2, 9));
        appointment.SetDate("End", at(2009, 3, 2, 9, 15));
        poom::RecurrencePattern& pattern = *appointment.GetRecurrencePattern();
        pattern.SetNumber("RecurrenceType", 0);
        pattern.SetDate("PatternStartDate", at(2009, 3, 2));
        pattern.SetDate("StartTime", at(2009, 3, 2, 9));
        pattern.SetDate("EndTime", at(2009, 3, 2, 9, 15));
        pattern.SetFlag("NoEndDate", true);
        appointment.AddRecurrenceException(at(2009, 3, 3))->Delete();
        poom::PimItem* moved =
            appointment.AddRecurrenceException(at(2009, 3, 4))->AppointmentItem();
        moved->SetText("Subject", subject + ", moved");
        moved->SetDate("Start", at(2009, 3, 4, 11));
        moved->SetDate("End", at(2009, 3, 4, 11, 15));
    });
}
