// The built program, started as a mail reader starts it, with piped input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Code stays at -1 only when a pipe could not be made, so it can't be mistaken for a real exit
// code or a signal.
struct Outcome {
  int Code = -1;  // exit code, or 128 + signal
  std::string Output;
};

// Each test runs the real executable in a fresh directory of its own, which also holds its
// settings, key and work directories, so no run sees another test's files.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = getenv("ORVENIX_BIN");
    // The skip returns from here with Dir still empty; TearDown runs all the same and relies on
    // that to remove nothing.
    if (!bin) GTEST_SKIP() << "ORVENIX_BIN names the built programs";
    Program = std::string(bin) + "/orvenix";
    char templ[] = "/tmp/orvprog-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    Dir = templ;
    std::filesystem::create_directories(Dir + "/tmp");
    // This is the child's whole environment, since execve passes nothing else on. The user's own
    // settings and keys therefore can't affect a result.
    Env = {"PATH=/usr/bin:/bin", "HOME=" + Dir,          "XDG_CONFIG_HOME=" + Dir + "/config",
           "TEMP=" + Dir + "/tmp", "PGPPATH=" + Dir + "/pgp", "TZ=EST5EDT",
           "TERM=xterm-256color"};
  }
  void TearDown() override {
    if (!Dir.empty()) std::filesystem::remove_all(Dir);
  }

  // Runs the program in Dir with input on its standard input.  With
  // signalAfter, sends SIGTERM once that text has appeared and keeps the
  // input open.
  Outcome Start(const std::vector<std::string>& args, const std::string& input,
                const std::string& signalAfter = std::string()) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      // Standard output and standard error share one pipe, so Output holds both in the order they
      // were written.
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[0]);
      // If the child kept this write end, it would hold its own standard input open and never see
      // the end of input.
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(Program.c_str())};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : Env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(Program.c_str(), argv.data(), envp.data());
      // Reached only when execve fails. _exit leaves without running the exit handlers copied from
      // the test process.
      _exit(127);
    }
    close(in[0]);
    // The read below reports the end only when no write end is left, so the parent has to drop its
    // copy.
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) ADD_FAILURE();
    if (signalAfter.empty()) close(in[1]);
    Outcome result;
    bool signalled = false;
    time_t deadline = time(nullptr) + 60;
    for (;;) {
      struct pollfd p{out[0], POLLIN, 0};
      // The wait is at most 200 ms, so the deadline is checked even while the program prints
      // nothing.
      if (poll(&p, 1, 200) > 0) {
        char buf[4096];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        result.Output.append(buf, size_t(n));
      }
      // The search covers everything read so far, so a prompt split between two reads is still
      // found.
      if (!signalled && !signalAfter.empty() &&
          result.Output.find(signalAfter) != std::string::npos) {
        kill(pid, SIGTERM);
        signalled = true;
      }
      if (time(nullptr) > deadline) {
        // Killing it lets waitpid below return; Code then becomes 128 + 9 = 137.
        kill(pid, SIGKILL);
        ADD_FAILURE() << "the program did not end";
        break;
      }
    }
    close(out[0]);
    if (!signalAfter.empty()) close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that dies of SIGTERM gives 128 + 15 = 143, so a Code of 1 after the signal means
    // it ended by its own exit.
    result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

  // A file that can't be opened reads as an empty string.
  std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  bool WorkFilesGone() { return std::filesystem::is_empty(Dir + "/tmp"); }

  std::string Program, Dir;
  std::vector<std::string> Env;
};

TEST_F(ProgramTest, WithoutAnArgumentItPrintsTheUsage) {
  Outcome r = Start({}, "");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Output.find("Orvenix v1.22a Gamma"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("Usage: " + Program + " (Filename) [configuration file]"),
            std::string::npos)
      << r.Output;
  EXPECT_TRUE(WorkFilesGone());
}

// The input ends in the screen phase (nothing more comes through the pipe):
// the run ends as a closed terminal ends it, with the message handed back.
TEST_F(ProgramTest, ANewMessageWithoutSettingsAsksAndHandsTheFileBack) {
  Write(Dir + "/REPLY.ASC", "Dear Jo,\r\n");
  Outcome r = Start({"REPLY.ASC"}, "y");
  EXPECT_EQ(r.Code, 1) << r.Output;
  EXPECT_NE(r.Output.find("Do you wish to create a new configuration file [Y,n]? Yes"),
            std::string::npos)
      << r.Output;
  // The settings are saved even though the run itself ends with code 1.
  EXPECT_EQ(Read(Dir + "/config/orvenix/ORVENIX.CFG").size(), 777u);
  EXPECT_EQ(Read(Dir + "/REPLY.ASC"), "Dear Jo,\r\n");
  EXPECT_FALSE(std::filesystem::exists(Dir + "/REPLY.TMP"));
  EXPECT_TRUE(WorkFilesGone());

  // The second time the settings are there: no question.
  r = Start({"REPLY.ASC"}, "");
  EXPECT_EQ(r.Code, 1) << r.Output;
  EXPECT_EQ(r.Output.find("Do you wish"), std::string::npos) << r.Output;
  EXPECT_EQ(Read(Dir + "/REPLY.ASC"), "Dear Jo,\r\n");
}

TEST_F(ProgramTest, DecliningOrBadArgumentsEndWithCodeOne) {
  Outcome r = Start({"REPLY.ASC"}, "n");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Output.find("[Y,n]? No"), std::string::npos) << r.Output;
  // Answering no must not leave even the directory for the settings behind.
  EXPECT_FALSE(std::filesystem::exists(Dir + "/config"));

  r = Start({Dir}, "");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Output.find("It is a directory"), std::string::npos) << r.Output;
  r = Start({std::string(300, 'x')}, "");
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Output.find("longer than 255 characters"), std::string::npos) << r.Output;
  EXPECT_TRUE(WorkFilesGone());
}

TEST_F(ProgramTest, EndOfInputOrSigtermAtAQuestionCleanUpWithCodeOne) {
  // The end of input at a question, and SIGTERM while it waits.
  Write(Dir + "/REPLY.ASC", "text");
  Outcome r = Start({"REPLY.ASC"}, "");
  EXPECT_EQ(r.Code, 1) << r.Output;
  // The question appears again only because the first run saved no settings. Its text triggers the
  // signal, so the program is already waiting for an answer when SIGTERM arrives.
  r = Start({"REPLY.ASC"}, "", "[Y,n]? ");
  EXPECT_EQ(r.Code, 1) << r.Output;
  EXPECT_EQ(Read(Dir + "/REPLY.ASC"), "text");
  EXPECT_TRUE(WorkFilesGone());
}

}  // namespace
