// The companion-service temperature client against the simulated service
// Halvorn (halvorn.exe under Wine's service control manager): answers, the
// service's errors, silence, missing objects, a missing service, and mutexes
// that are held too long or abandoned.
#include "solvey_test_support.h"

#include "halvorn_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace solveytest;

constexpr const wchar_t *kSectionMutex = L"Global\\HalvornMutex#Pindrel";

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(halvornsim::install(besideExe(L"halvorn.exe")), 0u);
        ASSERT_TRUE(halvornsim::writeSettings(halvornsim::Settings()));
        ASSERT_EQ(halvornsim::start(), 0u);
    }
    static void TearDownTestSuite() { halvornsim::remove(); }
    void SetUp() override {
        ASSERT_TRUE(halvornsim::writeSettings(halvornsim::Settings()));
        halvornsim::resetCounters();
    }

    // One request; returns the result and sets the elapsed time.
    int request(float *celsius, DWORD *elapsedMs) {
        DWORD t0 = GetTickCount();
        int r = CSolveyTestPeer::serviceWay(solvey_, celsius);
        *elapsedMs = GetTickCount() - t0;
        return r;
    }

    CSolvey solvey_;
};

TEST_F(ServiceTest, AnswerAtTheThirdPollGivesTheTemperature) {
    halvornsim::Settings s;
    s.temperature = 47;
    s.delayMs = 25;  // the client polls every 10 ms
    ASSERT_TRUE(halvornsim::writeSettings(s));
    float c = -1.0f;
    DWORD ms = 0;
    ASSERT_EQ(request(&c, &ms), 1);
    EXPECT_EQ(c, 47.0f);
    EXPECT_GE(ms, 20u);
    EXPECT_LT(ms, 1000u);  // well before the 100 polls would end
    // The service got one command frame naming the section.
    EXPECT_EQ(halvornsim::commandCount(), 1u);
    EXPECT_EQ(halvornsim::lastSection(), L"Pindrel");
}

TEST_F(ServiceTest, ImmediateAndNegativeAnswers) {
    for (int t : {-12, 0, 105}) {
        halvornsim::Settings s;
        s.temperature = t;
        ASSERT_TRUE(halvornsim::writeSettings(s));
        float c = -99.0f;
        DWORD ms = 0;
        ASSERT_EQ(request(&c, &ms), 1) << t;
        EXPECT_EQ(c, static_cast<float>(t));
    }
}

TEST_F(ServiceTest, ServiceErrorStatusFails) {
    halvornsim::Settings s;
    s.status = 5;
    ASSERT_TRUE(halvornsim::writeSettings(s));
    float c = -1.0f;
    DWORD ms = 0;
    StdoutCapture out;
    EXPECT_EQ(request(&c, &ms), 0);
    std::string text = out.text();
    EXPECT_EQ(solvey_.getLastErrorNumber(), kCpuTemperature);
    EXPECT_EQ(c, -1.0f);
    EXPECT_NE(text.find("Failed to get CPU Temperature, err = 0x00000005\n"), std::string::npos) << text;
    EXPECT_LT(ms, 1000u);  // well before the 100 polls would end
}

TEST_F(ServiceTest, SilentServiceEndsAfterAHundredPolls) {
    halvornsim::Settings s;
    s.silent = true;
    ASSERT_TRUE(halvornsim::writeSettings(s));
    float c = -1.0f;
    DWORD ms = 0;
    StdoutCapture out;
    EXPECT_EQ(request(&c, &ms), 0);
    std::string text = out.text();
    EXPECT_EQ(solvey_.getLastErrorNumber(), kCpuTemperature);
    EXPECT_NE(text.find("Failed to get CPU Temperature, err = 0x00000000\n"), std::string::npos) << text;
    EXPECT_GE(ms, 1000u);
    EXPECT_LT(ms, 10000u);
}

TEST_F(ServiceTest, SectionMutexHeldByAHungServiceEndsTheRequestInBoundedTime) {
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kSectionMutex);
    ASSERT_NE(mutex, nullptr);
    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        WaitForSingleObject(mutex, INFINITE);
        SetEvent(taken);
        WaitForSingleObject(done, 20000);
        ReleaseMutex(mutex);
    });
    WaitForSingleObject(taken, 5000);
    float c = -1.0f;
    DWORD ms = 0;
    EXPECT_EQ(request(&c, &ms), 0);
    EXPECT_EQ(solvey_.getLastErrorNumber(), kCpuTemperature);
    EXPECT_LT(ms, 8000u);  // one bounded wait of 2 s, no hang
    SetEvent(done);
    holder.join();
    CloseHandle(taken);
    CloseHandle(done);
    CloseHandle(mutex);
    // And the service is still reachable afterwards.
    ASSERT_EQ(request(&c, &ms), 1);
    EXPECT_EQ(c, 45.0f);
}

TEST_F(ServiceTest, AbandonedMutexIsReleasedAndTheNextRequestWorks) {
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kSectionMutex);
    ASSERT_NE(mutex, nullptr);
    // A holder that ends without releasing: the mutex is abandoned.
    std::thread([&] { WaitForSingleObject(mutex, INFINITE); }).join();
    float c = -1.0f;
    DWORD ms = 0;
    StdoutCapture out;
    EXPECT_EQ(request(&c, &ms), 0);
    std::string text = out.text();
    EXPECT_EQ(solvey_.getLastErrorNumber(), kCpuTemperature);
    EXPECT_NE(text.find("WaitForSingleObject return (128).\n"), std::string::npos) << text;
    // The client gave the mutex back: another thread takes it at once.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        ReleaseMutex(mutex);
    }).join();
    CloseHandle(mutex);
    ASSERT_EQ(request(&c, &ms), 1);
    EXPECT_EQ(c, 45.0f);
}

TEST_F(ServiceTest, ControlToolSetsHowTheServiceAnswers) {
    float c = -1.0f;
    DWORD ms = 0;
    ASSERT_EQ(runVmsim(L"companion answer 33 40"), 0);
    ASSERT_EQ(request(&c, &ms), 1);
    EXPECT_EQ(c, 33.0f);
    EXPECT_GE(ms, 35u);

    ASSERT_EQ(runVmsim(L"companion error 9"), 0);
    EXPECT_EQ(request(&c, &ms), 0);
    EXPECT_EQ(solvey_.getLastErrorNumber(), kCpuTemperature);

    std::string shown;
    ASSERT_EQ(runVmsim(L"companion show", &shown), 0);
    EXPECT_NE(shown.find("status=9"), std::string::npos) << shown;
    EXPECT_NE(shown.find("commands=2 last-section=Pindrel"), std::string::npos) << shown;
    EXPECT_EQ(runVmsim(L"companion error 1"), 2);  // 1 is the answer, not an error
}

// Restarts the service without its objects and removes it: a suite of its own, whose
// set-up installs and starts the service again, so no other test sees what it leaves.
class MissingServiceTest : public ServiceTest {};

TEST_F(MissingServiceTest, MissingObjectsAndMissingService) {
    halvornsim::Settings s;
    s.objects = false;
    ASSERT_TRUE(halvornsim::writeSettings(s));
    ASSERT_EQ(halvornsim::stop(), 0u);
    ASSERT_EQ(halvornsim::start(), 0u);
    float c = -1.0f;
    DWORD ms = 0;
    {
        StdoutCapture out;
        EXPECT_EQ(request(&c, &ms), 0);
        std::string text = out.text();
        EXPECT_EQ(solvey_.getLastErrorNumber(), kCpuTemperature);
        EXPECT_NE(text.find("Could not open file mapping object (2).\n"), std::string::npos) << text;
        EXPECT_LT(ms, 1000u);  // well before the 100 polls would end
    }

    ASSERT_EQ(halvornsim::remove(), 0u);
    EXPECT_EQ(request(&c, &ms), 0);
    EXPECT_EQ(solvey_.getLastErrorNumber(), kServiceUnavailable);
    EXPECT_EQ(c, -1.0f);
    EXPECT_LT(ms, 1000u);  // well before the 100 polls would end
}

}  // namespace
