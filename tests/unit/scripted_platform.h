#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform.h"

// Thrown by the scripted end of the program, so a test can leave the form's
// endless loop.
struct ProgramEnded {};
// Thrown when the script runs out of event processings.
struct ScriptEnded {};

// A platform without a display. Delivers scripted events at chosen event
// processings (numbered from 1: the start-up makes 1 to 23, pass j of the
// loop ends with 23 + j) and records everything the form asks of it.
class ScriptedPlatform final : public Platform {
 public:
  enum class Call { set_picture, do_events, busy_count, cls, end };
  struct Record {
    Call call;
    int64_t value = 0;  // frame shown, passes counted, or processing number
  };

  // `last_processing`: the last event processing; the run stops
  // (ScriptEnded) where the form would go on past it.
  explicit ScriptedPlatform(int last_processing);

  // Runs `action` inside event processing number `processing`, after any
  // action scheduled there before.
  void at(int processing, std::function<void()> action);
  // Runs `check` at the start of every event processing, before its events.
  void every(std::function<void(int processing)> check) { every_ = std::move(check); }

  // Runs the form's Activate handler until the program ends or the script
  // runs out. Returns true when the program ended through end_program.
  bool run(FormEvents& form);

  // The frame number (0 to 23) a holder picture stands for.
  int frame_of(const IPictureDisp& picture) const;
  const IPictureDisp& holder(int number) const { return holders_.at(number - 1); }

  std::vector<Record> log;
  std::vector<int> holders_fetched;
  CallStatus set_picture_status = CallStatus::ok;
  CallStatus cls_status = CallStatus::ok;

  // Frames shown, in order; processings made so far.
  std::vector<int> shown() const;
  int processings() const { return processings_; }

  IPictureDisp image_picture(int number) override;
  CallStatus set_picture1_picture(const IPictureDisp& picture) override;
  void do_events() override;
  void busy_count(uint64_t passes) override;
  CallStatus cls() override;

 protected:
  void end_process() override;

 private:
  std::vector<Picture> pictures_;
  std::vector<IPictureDisp> holders_;
  std::map<int, std::vector<std::function<void()>>> script_;
  std::function<void(int)> every_;
  int processings_ = 0;
  int last_processing_;
};
