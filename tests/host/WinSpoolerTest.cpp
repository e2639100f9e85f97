// list_printers and print_raw against the Windows print spooler: a queue of our own whose port is a file,
// so the bytes the spooler hands to the "printer" can be compared with the bytes sent.
#include "host/Host.h"
#include "host/platform/WinText.h"
#include "host/spooler/Spooler.h"
#include "tests/host/TestPlatform.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvio::host::json;
using tarvio::host::Outcome;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::string describe(const Outcome& outcome)
{
    return outcome.ok ? "ok " + outcome.value.dump() : "error " + outcome.error;
}

json printArgs(const std::string& name, const Bytes& data)
{
    return {{"printerName", name}, {"data", data}};
}

// What the spooler wrote to the queue's port, once it is there.
std::optional<Bytes> waitForOutput(const fs::path& file)
{
    for (int i = 0; i < 200; ++i) {
        std::error_code error;
        if (fs::exists(file, error)) {
            std::ifstream in(file, std::ios::binary);
            return Bytes(std::istreambuf_iterator<char>(in), {});
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

Bytes allByteValues()
{
    Bytes bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

} // namespace

// A queue named with an accent and an apostrophe, printing to a file, for the whole suite.
class WinSpooler : public ::testing::Test {
protected:
    static inline const wchar_t* const kDriver = L"Wine PostScript Driver";

    // A local RAW queue printing to a file, on the driver the suite installs.
    static HANDLE addQueue(const std::string& utf8Name, const fs::path& output)
    {
        std::wstring name = tarvio::host::platform::toWide(utf8Name);
        std::wstring port = output.wstring();
        std::wstring driverName = kDriver;
        std::wstring processor = L"WinPrint";
        std::wstring rawType = L"RAW";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        info.pDriverName = driverName.data();
        info.pPrintProcessor = processor.data();
        info.pDatatype = rawType.data();
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        return AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    }

    static void deleteQueue(const std::string& utf8Name)
    {
        std::wstring name = tarvio::host::platform::toWide(utf8Name);
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterW(name.data(), &printer, &rights)) {
            DeletePrinter(printer);
            ClosePrinter(printer);
        }
    }

    static void SetUpTestSuite()
    {
        s_dir = tarvio::test::makeTempDir("tarvio-spooler");
        s_output = s_dir / "saida.bin";
        // The driver is never used for a RAW job, but a queue needs one that the spooler knows.
        const fs::path ppd = s_dir / "generico.ppd";
        std::ofstream(ppd) << "*PPD-Adobe: \"4.3\"\n";
        std::wstring driverName = kDriver;
        std::wstring driverPath = L"wineps.drv";
        std::wstring dataFile = ppd.wstring();
        std::wstring rawType = L"RAW";
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = driverName.data();
        driver.pDriverPath = driverPath.data();
        driver.pDataFile = dataFile.data();
        driver.pConfigFile = driverPath.data();
        driver.pDefaultDataType = rawType.data();
        AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY);

        const HANDLE added = addQueue(s_name, s_output);
        if (!added) {
            s_whyNot = "no queue can be added to this spooler (AddPrinter: Win32 error "
                + std::to_string(GetLastError()) + ")";
            return;
        }
        ClosePrinter(added);
    }

    static void TearDownTestSuite()
    {
        deleteQueue(s_name);
        std::error_code ignored;
        fs::remove_all(s_dir, ignored);
    }

    void SetUp() override
    {
        if (!s_whyNot.empty())
            GTEST_SKIP() << s_whyNot;
        std::error_code ignored;
        fs::remove(s_output, ignored); // the port's file is written in place, not replaced
        host = tarvio::host::makeHost();
    }

    static inline const std::string s_name = "Térmica d'Água " + std::to_string(GetCurrentProcessId());
    static inline fs::path s_dir;
    static inline fs::path s_output;
    static inline std::string s_whyNot;
    std::unique_ptr<tarvio::host::Bridge> host;
};

TEST_F(WinSpooler, TheQueueIsListedByItsUtf8Name)
{
    const Outcome listed = host->invoke("list_printers", json::object());
    ASSERT_TRUE(listed.ok) << listed.error;
    EXPECT_NE(std::find(listed.value.begin(), listed.value.end(), json(s_name)), listed.value.end()) << listed.value.dump();
}

// Another program adding and removing queues while the list is read changes the size the spooler asks
// for between its two calls: the list still comes, whole.
TEST_F(WinSpooler, TheListComesWhileOtherQueuesComeAndGo)
{
    const std::string other = s_name + " outra";
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread installer([&] {
        while (!stop) {
            if (const HANDLE added = addQueue(other, s_dir / "outra.bin")) {
                ClosePrinter(added);
                ++changes;
            }
            deleteQueue(other);
        }
    });
    int failures = 0;
    std::string firstError;
    for (int i = 0; i < 60; ++i) {
        const Outcome listed = host->invoke("list_printers", json::object());
        if (!listed.ok || std::find(listed.value.begin(), listed.value.end(), json(s_name)) == listed.value.end()) {
            if (!failures++)
                firstError = describe(listed);
        }
    }
    stop = true;
    installer.join();
    deleteQueue(other);
    EXPECT_GT(changes.load(), 0) << "no queue could be added alongside";
    EXPECT_EQ(failures, 0) << firstError;
}

TEST_F(WinSpooler, RawJobsReachThePortByteForByte)
{
    Bytes escPos = {0x1B, 0x40, 'V', 'a', 'l', 'e', ' ', 0xC3, 0xA9, 0x0A, 0x1D, 0x56, 0x00};
    Bytes large(200 * 1024);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (const Bytes& job : {allByteValues(), escPos, large}) {
        SCOPED_TRACE(job.size());
        std::error_code ignored;
        fs::remove(s_output, ignored);
        ASSERT_EQ(describe(host->invoke("print_raw", printArgs(s_name, job))), "ok null");
        const auto received = waitForOutput(s_output);
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(*received, job);
    }
}

TEST_F(WinSpooler, AnEmptyJobIsAcceptedAndWritesNothing)
{
    EXPECT_EQ(describe(host->invoke("print_raw", printArgs(s_name, {}))), "ok null");
    std::error_code ignored;
    EXPECT_EQ(fs::exists(s_output, ignored) ? fs::file_size(s_output) : 0u, 0u);
}

// Names that reach no queue: the spooler's own refusal, or ours where the name cannot be passed on as it
// is. Nothing is printed anywhere.
TEST(WinSpoolerNames, NamesOfNoQueueFailWithTheOpenPrinterText)
{
    auto host = tarvio::host::makeHost();
    const std::string withNul("Caixa\0Balcao", 12);
    for (const std::string& name : {std::string("Não Existe"), std::string(), withNul, std::string("Caixa d'Agua")}) {
        SCOPED_TRACE(name);
        const Outcome outcome = host->invoke("print_raw", printArgs(name, {0x1B, 0x40}));
        ASSERT_FALSE(outcome.ok);
        const std::string expected = "Falha ao enviar para impressora '" + name + "': OpenPrinter falhou para '" + name
            + "' (Win32 error 1801)";
        EXPECT_EQ(outcome.error.rfind(expected, 0), 0u) << outcome.error;
    }
}

TEST(WinSpoolerNames, NoQueueGivesTheNoPrinterText)
{
    const Outcome listed = tarvio::host::listPrinters();
    if (listed.ok)
        GTEST_SKIP() << "this system has printer queues: " << listed.value.dump();
    EXPECT_EQ(listed.error, "Nenhuma impressora encontrada no spooler.\nstdout: \nstderr: ");
}
