// The system's threads for the tool's own work, and reading an archive by
// offset beside the stream that walks it, on every system.
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

#include "env.h"
#include "test_support.h"

namespace vesk_test {
namespace {

using vesk::Env;

void pauseBriefly() {
#if defined(_WIN32)
  Sleep(10);
#else
  usleep(10000);
#endif
}

class CrewTest : public ScratchTest {};

// Each body waits until all have arrived: they run at once, each on a
// thread of its own. Were they run one after another, the first would
// wait until this thread gives up on them after 20 s.
TEST_F(CrewTest, EveryThreadRunsTheBodyAtOnce) {
  for (unsigned threads : {1u, 4u, 16u}) {
    std::unique_ptr<vesk::Monitor> monitor = Env::Default()->newMonitor();
    ASSERT_NE(monitor, nullptr);
    unsigned arrived = 0;
    bool released = false;
    unsigned most = 0;
    {
      std::unique_ptr<vesk::Crew> crew = Env::Default()->startCrew(threads, [&] {
        monitor->lock();
        ++arrived;
        monitor->notifyAll();
        while (arrived < threads && !released) monitor->wait();
        monitor->unlock();
      });
      ASSERT_NE(crew, nullptr);
      for (int waited = 0; waited < 2000 && most < threads; ++waited) {
        monitor->lock();
        most = arrived;
        monitor->unlock();
        if (most < threads) pauseBriefly();
      }
      monitor->lock();
      released = true;
      monitor->notifyAll();
      monitor->unlock();
    }  // waits for them all
    EXPECT_EQ(most, threads);
    EXPECT_EQ(arrived, threads);
  }
}

// A read by offset neither uses nor moves the archive's position: what it
// reads past its buffer is still what follows.
TEST_F(CrewTest, ReadingByOffsetLeavesTheArchiveWhereItWas) {
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>('a' + i % 23);
  writeFile(path("archive"), content);
  Env* env = Env::Default();
  std::unique_ptr<vesk::SequentialFile> archive = env->openArchive(path("archive"), vesk::ArchiveSource::kAnyKind);
  ASSERT_NE(archive, nullptr);
  std::string read(10, '\0');
  ASSERT_EQ(archive->read(&read[0], read.size()), read.size());
  const vesk::RandomAccessFile* byOffset = archive->byOffset();
  ASSERT_NE(byOffset, nullptr);
  std::string at(1000, '\0');
  std::unique_ptr<vesk::Crew> crew = env->startCrew(1, [&] {
    EXPECT_EQ(byOffset->readAt(150000, &at[0], at.size()), at.size());
  });
  ASSERT_NE(crew, nullptr);
  crew.reset();
  EXPECT_EQ(at, content.substr(150000, 1000));
  EXPECT_EQ(archive->position(), 10);
  std::string rest(content.size(), '\0');
  rest.resize(archive->read(&rest[0], rest.size()));
  EXPECT_TRUE(read + rest == content);
  // Past the end, as much as there is.
  EXPECT_EQ(byOffset->readAt(199990, &at[0], at.size()), 10u);
}

}  // namespace
}  // namespace vesk_test
