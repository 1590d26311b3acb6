// The system's printers: print to file always first and the default, the backend's after
// it with repeated and empty names dropped, and the properties dialog's answers.
#include "toolbox/printer_service.h"

#include <gtest/gtest.h>

namespace {

// Installs a fake printer backend and checks the list that systemPrinters builds from it, the
// lookup by name and the properties dialog. The test hands the fake over with setPrinterBackend
// but keeps a plain pointer to change its answers and see what it was asked. That pointer must not
// be used after the closing setPrinterBackend(nullptr), which also keeps the fake from reaching
// later tests.
TEST(PrinterService, PrintToFileComesFirstAndIsTheOnlyDefault) {
    setPrinterBackend(nullptr);
    ASSERT_EQ(systemPrinters().size(), 1u);
    EXPECT_TRUE(systemPrinters()[0].postScript);
    EXPECT_TRUE(showPrinterProperties(kPrintToFilePrinter));
    EXPECT_FALSE(showPrinterProperties("Laser"));

    auto fake = std::make_unique<FakePrinterBackend>();
    FakePrinterBackend* backend = fake.get();
    fake->list = {{"Laser", true, true}, {"", false, false}, {"Laser", false, false}, {kPrintToFilePrinter, false, false},
                  {"Inkjet", false, false}};
    setPrinterBackend(std::move(fake));
    const std::vector<PrinterInfo> list = systemPrinters();
    // Of the fake's five entries the empty name, the second Laser and the repeated print to file
    // drop out; two remain behind the built-in one.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, kPrintToFilePrinter);
    EXPECT_TRUE(list[0].isDefault && list[0].postScript);
    EXPECT_EQ(list[1].name, "Laser");
    EXPECT_FALSE(list[1].isDefault) << "the service's default yields to print to file";
    EXPECT_TRUE(list[1].postScript) << "the first of a repeated name stands";
    EXPECT_EQ(list[2].name, "Inkjet");

    PrinterInfo found;
    EXPECT_TRUE(findPrinter("Inkjet", &found));
    EXPECT_FALSE(found.postScript);
    EXPECT_FALSE(findPrinter("Plotter", &found));
    backend->confirmProperties = false;
    EXPECT_FALSE(showPrinterProperties("Laser"));
    backend->confirmProperties = true;
    EXPECT_TRUE(showPrinterProperties("Laser"));
    EXPECT_FALSE(showPrinterProperties("Plotter"));
    // A declined dialog was still shown, while the unknown Plotter never reached the backend.
    EXPECT_EQ(backend->shown, (std::vector<std::string>{"Laser", "Laser"}));
    setPrinterBackend(nullptr);
}

}  // namespace
