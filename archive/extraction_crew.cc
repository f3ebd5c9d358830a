// Threads that write an archive's files side by side. The walk stays on the
// calling thread: it reads the headers in order, makes the folders and says
// everything, in archive order; workers create, copy by offset and close
// the files, and hand back what became of each. What the walk meets while
// earlier entries wait to be said waits behind them. The files of one folder
// go to one worker, in order: a file system creates files in one folder
// one at a time, so workers gain only where they work in different ones.
#include "extraction_crew.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "record.h"
#include "stored_name.h"
#include "stream_copy.h"

namespace vesk {
namespace {

// Entries queued or being written at once: enough to span several folders
// of a tree, and a few hundred KiB at most.
constexpr size_t kQueueLength = 1024;

// Each worker's buffer for files too small for the kernel's copy.
constexpr size_t kCopyBytes = size_t{64} * 1024;

// An entry, or a problem the walk met, in its turn to be said.
struct Job {
  // A folder is made by the walk, and a problem known there: both are only
  // said in their turn.
  enum class Kind { kFile, kFolder, kProblem } kind = Kind::kFile;
  std::string stored;  // the header's name points here
  Header header;
  std::string name;    // local form
  std::string place;   // name as the system resolves it
  std::string folderPlace;  // a file's folder's place
  bool anyWorker = false;   // a large file, given to the next worker
  int64_t offset = 0;    // of a file's data in the archive
  FileFate fate;
  bool complete = true;  // its data was all read
  bool done = false;     // under the monitor
  VeskError failure{};   // a problem's, with its subject and why
  std::string subject;
  std::string why;
};

// A local name as the system resolves it: no empty components.
std::string resolved(const std::string& name, char separator) {
  std::string result;
  size_t start = 0;
  while (start <= name.size()) {
    size_t stop = name.find(separator, start);
    if (stop == std::string::npos) stop = name.size();
    if (stop > start) {
      if (!result.empty()) result += separator;
      result.append(name, start, stop - start);
    }
    start = stop + 1;
  }
  return result;
}

// The places of the files in flight, and of the folders above them: an
// entry whose place is one of them, or lies below one, must wait for them
// to keep the order of the archive. (Folders in flight are made already.)
class Places {
 public:
  explicit Places(char separator) : separator_(separator) {}

  bool clash(const std::string& place) const {
    if (entries_.count(place) != 0 || above_.count(place) != 0) return true;
    for (size_t at = place.find(separator_); at != std::string::npos; at = place.find(separator_, at + 1)) {
      if (entries_.count(place.substr(0, at)) != 0) return true;
    }
    return false;
  }

  void add(const std::string& place) { change(place, 1); }
  void remove(const std::string& place) { change(place, -1); }

 private:
  void change(const std::string& place, int by) {
    count(entries_, place, by);
    for (size_t at = place.find(separator_); at != std::string::npos; at = place.find(separator_, at + 1)) {
      count(above_, place.substr(0, at), by);
    }
  }
  static void count(std::unordered_map<std::string, int>& counts, const std::string& key, int by) {
    if ((counts[key] += by) == 0) counts.erase(key);
  }

  char separator_;
  std::unordered_map<std::string, int> entries_;
  std::unordered_map<std::string, int> above_;
};

// A worker's own queue: the files of its folders, in archive order.
struct Worker {
  std::unique_ptr<Monitor> monitor;  // over the rest
  std::deque<Job*> waiting;
  bool idle = false;
  bool closing = false;
};

class ExtractionCrew : public ArchiveVisitor {
 public:
  // The archive's records run from start to end. What the crew says goes
  // to reporter, the caller's; its failures count in the walk's result as
  // they are said, after what the walk met before.
  ExtractionCrew(Env* env, const RandomAccessFile& archive, int64_t start, int64_t end, Extraction& extraction,
                 std::vector<Worker>& workers, Monitor& done, Outcome& walk, Reporter* reporter)
      : env_(env),
        archive_(archive),
        start_(start),
        end_(end),
        extraction_(extraction),
        workers_(workers),
        done_(done),
        walk_(walk),
        reporter_(reporter),
        places_(env->separator()) {}

  void directory(const Header& header, Outcome& outcome) override {
    std::string name;
    if (!extraction_.extractable(header, &name)) {
      settle();
      return extraction_.directory(header, outcome);  // refused in its place
    }
    if (extraction_.excludes(header, name)) return;
    std::string place = resolved(name, env_->separator());
    if (places_.clash(place)) settle();
    // Made now, so nothing below it waits for it; only said in its turn.
    Job& job = add(header, name, std::move(place), Job::Kind::kFolder);
    job.fate = extraction_.makeDirectory(name);
    job.done = true;
  }

  File* beginFile(const Header& header, Outcome& outcome) override {
    const Extraction::FilePlan plan = extraction_.planFile(header);
    const int64_t data = start_ + header.record * kRecordBytes;
    inline_ = plan.plan != Extraction::Plan::kWrite || data + dataRecordCount(header.size) * kRecordBytes > end_;
    if (inline_) {
      // A refusal is said in its place; a file cut short is written here.
      if (plan.plan != Extraction::Plan::kPass) settle();
      return extraction_.beginFile(header, plan, outcome);
    }
    std::string place = resolved(plan.name, env_->separator());
    if (places_.clash(place)) settle();
    if (outcome.reporter() != nullptr) outcome.reporter()->fileMet(true);
    Job& job = add(header, plan.name, std::move(place), Job::Kind::kFile);
    job.offset = data;
    Worker& worker = workerFor(job);
    ++filesQueued_;
    worker.monitor->lock();
    worker.waiting.push_back(&job);
    if (worker.idle) worker.monitor->notifyAll();
    worker.monitor->unlock();
    return nullptr;  // the walk skips its data
  }

  std::string endFile(Outcome& outcome, bool complete) override {
    return inline_ ? extraction_.endFile(outcome, complete) : "";
  }

  std::string subjectName(std::string_view storedName) override { return extraction_.subjectName(storedName); }
  void firstEntry(Outcome& outcome) override { extraction_.firstEntry(outcome); }

  // Says what became of every entry queued, in order, once each is done.
  void settle() {
    while (!jobs_.empty()) reportDone(filesQueued_);
  }

  // A problem the walk met: said at once where nothing waits to be said,
  // else behind what does.
  void problem(const VeskError& failure, const std::string& subject, const std::string& why) {
    if (jobs_.empty()) return say(failure, subject, why);
    jobs_.emplace_back();
    Job& job = jobs_.back();
    job.kind = Job::Kind::kProblem;
    job.failure = failure;
    job.subject = subject;
    job.why = why;
    job.done = true;
  }

  // One worker: takes its next file, writes it, and says it is done. Each
  // side wakes the other only where it waits.
  void work(Worker& worker) {
    std::unique_ptr<Destination> destination;  // once the walk has made it

    std::unique_ptr<InterruptCleanup> cleanup = env_->cleanUpOnInterrupt(true);
    std::vector<char> buffer(kCopyBytes);
    for (;;) {
      worker.monitor->lock();
      worker.idle = true;
      while (worker.waiting.empty() && !worker.closing) worker.monitor->wait();
      worker.idle = false;
      Job* job = worker.waiting.empty() ? nullptr : worker.waiting.front();
      if (job != nullptr) worker.waiting.pop_front();
      worker.monitor->unlock();
      if (job == nullptr) return;
      if (destination == nullptr) destination = env_->openDestination(extraction_.prefix());
      write(*job, *destination, *cleanup, buffer);
      done_.lock();
      job->done = true;
      if (++filesDone_ >= awaited_) done_.notifyAll();
      done_.unlock();
    }
  }

  // Lets the workers end once nothing waits.
  void close() {
    for (Worker& worker : workers_) {
      worker.monitor->lock();
      worker.closing = true;
      worker.monitor->notifyAll();
      worker.monitor->unlock();
    }
  }

 private:
  static constexpr int64_t kRecordBytes = static_cast<int64_t>(kRecordSize);

  // The worker of the file's folder: the one that has its files in hand,
  // else the next in turn, so that the folders in flight are shared evenly.
  Worker& workerFor(Job& job) {
    // A large file costs its copy, not its creation: any worker will do.
    if (job.header.size >= kBulkBytes) {
      job.folderPlace.clear();
      job.anyWorker = true;
      nextWorker_ = (nextWorker_ + 1) % workers_.size();
      return workers_[nextWorker_];
    }
    const size_t slash = job.place.rfind(env_->separator());
    job.folderPlace = slash == std::string::npos ? "" : job.place.substr(0, slash);
    auto [found, isNew] = folders_.try_emplace(job.folderPlace, Folder{nextWorker_, 0});
    if (isNew) nextWorker_ = (nextWorker_ + 1) % workers_.size();
    ++found->second.files;
    return workers_[found->second.worker];
  }

  // A new entry at the back of the queue, once there is room. A full queue
  // is given a quarter of its room back at once, which spares waking this
  // thread for every file.
  Job& add(const Header& header, const std::string& name, std::string place, Job::Kind kind) {
    while (jobs_.size() >= kQueueLength) reportDone(filesSeen() + kQueueLength / 4);
    jobs_.emplace_back();
    Job& job = jobs_.back();
    job.kind = kind;
    job.stored.assign(header.name);
    job.header = header;
    job.header.name = job.stored;
    job.name = name;
    job.place = std::move(place);
    if (kind == Job::Kind::kFile) places_.add(job.place);
    return job;
  }

  uint64_t filesSeen() {
    done_.lock();
    const uint64_t done = filesDone_;
    done_.unlock();
    return done;
  }

  // Waits until count files are done in all, or fewer where the oldest
  // entry waits no longer, and says what became of the entries done at the
  // front. Workers never touch a job once it is done, nor the queue's order,
  // which is this thread's alone.
  void reportDone(uint64_t count) {
    done_.lock();
    awaited_ = std::min(count, filesQueued_);
    while (filesDone_ < awaited_ || !jobs_.front().done) done_.wait();
    awaited_ = kNobodyWaits;
    size_t ready = 0;
    while (ready < jobs_.size() && jobs_[ready].done) ++ready;
    done_.unlock();
    for (; ready > 0; --ready) report(jobs_.front());
  }

  // The walk's outcome counted it when it was met.
  void say(const VeskError& failure, const std::string& subject, const std::string& why) {
    if (reporter_ != nullptr) reporter_->problem(failure, subject, why);
  }

  void report(const Job& job) {
    // Said straight to the caller, not through the walk, which would queue it.
    Outcome said(reporter_);
    if (job.kind == Job::Kind::kProblem) {
      say(job.failure, job.subject, job.why);
    } else if (job.kind == Job::Kind::kFolder) {
      extraction_.reportDirectory(job.header, job.name, job.fate, said);
    } else {
      extraction_.reportCreated(job.header, job.name, job.fate, said);
      if (job.fate.placed == Placed::kDone) {
        const std::string fate = extraction_.reportClosed(job.header, job.name, job.fate, said);
        // Only a failed read leaves a file short here: the walk saw its data.
        if (!job.complete) {
          said.note(kArchiveDamaged, recordSubject(subjectName(job.header.name), job.header.record),
                    "the archive ends inside its data" + (fate.empty() ? "" : "; " + fate));
        }
      }
    }
    walk_.note(said.result());
    if (job.kind == Job::Kind::kFile) {
      places_.remove(job.place);
      if (!job.anyWorker) {
        auto folder = folders_.find(job.folderPlace);
        if (--folder->second.files == 0) folders_.erase(folder);
      }
    }
    jobs_.pop_front();
  }

  void write(Job& job, Destination& destination, InterruptCleanup& cleanup, std::vector<char>& buffer) {
    cleanup.watch(extraction_.prefix() + job.name);
    std::unique_ptr<File> output = createOutput(env_, destination, job.name, &job.fate);
    cleanup.created(output != nullptr);
    if (output == nullptr) return;
    const auto size = static_cast<uint64_t>(job.header.size);
    uint64_t copied = size >= static_cast<uint64_t>(kBulkBytes) ? archive_.copyAt(job.offset, *output, size) : 0;
    while (copied < size) {
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size - copied, buffer.size()));
      const size_t arrived = archive_.readAt(job.offset + static_cast<int64_t>(copied), buffer.data(), wanted);
      (void)output->write(buffer.data(), arrived);  // failures show when it is closed
      copied += arrived;
      if (arrived < wanted) break;
    }
    job.complete = copied == size;
    closeOutput(env_, std::move(output), destination, job.name, job.complete, true, &job.fate);
    cleanup.forget();
  }

  Env* env_;
  const RandomAccessFile& archive_;
  int64_t start_;
  int64_t end_;
  Extraction& extraction_;
  std::vector<Worker>& workers_;
  static constexpr uint64_t kNobodyWaits = UINT64_MAX;
  Monitor& done_;                     // over the jobs' done, filesDone_ and awaited_
  uint64_t filesDone_ = 0;            // by the workers
  uint64_t awaited_ = kNobodyWaits;   // the count of done files the walk waits for
  uint64_t filesQueued_ = 0;          // this thread's
  Outcome& walk_;
  Reporter* reporter_;
  std::deque<Job> jobs_;  // in archive order; this thread's
  Places places_;         // this thread's
  struct Folder {
    size_t worker;
    size_t files;  // in flight
  };
  std::unordered_map<std::string, Folder> folders_;  // of the files in flight; this thread's
  size_t nextWorker_ = 0;
  bool inline_ = false;   // the current file is extraction_'s own
};

// Hands the walk's problems to the crew, which says them in archive order,
// after every earlier entry's fate.
class InOrder : public Reporter {
 public:
  explicit InOrder(Reporter* reporter) : reporter_(reporter) {}
  void handTo(ExtractionCrew* crew) { crew_ = crew; }

  void problem(const VeskError& failure, const std::string& subject, const std::string& why) override {
    crew_->problem(failure, subject, why);
  }
  void fileMet(bool selected) override {
    if (reporter_ != nullptr) reporter_->fileMet(selected);
  }
  void notAnArchive(const std::string& why) override {
    if (reporter_ != nullptr) reporter_->notAnArchive(why);
  }
  void notice(const std::string& subject, const std::string& why) override {
    if (reporter_ != nullptr) reporter_->notice(subject, why);
  }
  // Only a file written here, once the crew has said all before it.
  void entryDone(const std::string& localName, int64_t size) override {
    if (reporter_ != nullptr) reporter_->entryDone(localName, size);
  }
  bool waitsForKey() const override { return reporter_ == nullptr || reporter_->waitsForKey(); }

 private:
  Reporter* reporter_;
  ExtractionCrew* crew_ = nullptr;
};

}  // namespace

bool extractWithCrew(SequentialFile& archive, Extraction& extraction, unsigned threads, Outcome& outcome) {
  Env* env = &extraction.env();
  const RandomAccessFile* byOffset = archive.byOffset();
  const int64_t start = archive.position();
  const int64_t length = archive.remaining();
  if (byOffset == nullptr || start < 0 || length < 0) return false;
  std::unique_ptr<Monitor> done = env->newMonitor();
  std::vector<Worker> workers(threads);
  for (Worker& worker : workers) worker.monitor = env->newMonitor();
  if (done == nullptr || workers.front().monitor == nullptr) return false;
  InOrder inOrder(outcome.reporter());
  Outcome walk(&inOrder);
  ExtractionCrew crew(env, *byOffset, start, start + length, extraction, workers, *done, walk, outcome.reporter());
  inOrder.handTo(&crew);
  {
    Monitor& started = *done;
    size_t next = 0;
    std::unique_ptr<Crew> crewThreads = env->startCrew(threads, [&] {
      started.lock();
      Worker& worker = workers[next++];
      started.unlock();
      crew.work(worker);
    });
    if (crewThreads == nullptr) return false;
    walkArchive(archive, crew, walk);
    crew.settle();
    crew.close();
  }
  outcome.note(walk.result());
  return true;
}

}  // namespace vesk
