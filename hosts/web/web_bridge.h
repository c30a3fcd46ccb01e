// The page's side of the web host: functions of hosts/web/web_library.js that the host calls.
// All of them run on the page's one thread; only klt_web_wait and klt_web_wait_magazine let
// the browser run (the program's stack is put aside while they wait and picked up after).
#pragma once

#include <cstdint>

extern "C" {

// Milliseconds on the page's monotonic clock.
double klt_web_now_ms();

// Lets the browser run for up to `ms` (0: only what is due now). Returns early when input
// arrives or the sound device has played a block.
void klt_web_wait(int ms);

// The next input event: 0 when there is none; otherwise its kind (1 mouse moved to a, b in
// screen pixels; 2 button a (0 left, 1 right, 2 middle) pressed when b is 1, released when 0;
// 3 a key, its script key name in `name`, at most `capacity` bytes with the terminating 0),
// and in `at_ms` when it happened on the page's clock. With `moves_only`, a button change or
// key stays queued and 0 is returned in its place; an event that happened after `until_ms`
// stays queued too.
int klt_web_next_input(int* a, int* b, double* at_ms, char* name, int capacity, int moves_only,
                       double until_ms);

// Shows `width` x `height` RGBA pixels (800x600 or 720x400): the screen at virtual time
// `virtual_ms`.
void klt_web_present(const uint8_t* rgba, int width, int height, double virtual_ms);

// Sound: the device's sample rate, 0 until the page has started sound (the first click).
double klt_web_audio_rate();
// Queues `count` mono samples at the device's rate.
void klt_web_audio_push(const float* samples, int count);
// Samples the device has played since sound started.
double klt_web_audio_played();

// A script's `screenshot NAME`: the page keeps what the screen shows now under NAME.
void klt_web_screenshot(const char* name);

// Waits until the page has put a magazine into `folder` (KLT.LIB, and KLT.CFG when it has
// one); returns the path of the script to run, or an empty string.
void klt_web_wait_magazine(const char* folder, char* script, int capacity);

// The page has been given another magazine: the program is to end (once; clears the request).
int klt_web_take_quit_request();

// The program has ended with `code`; `report` is its one-line report (may be empty) and
// `output` what it wrote to standard output, as UTF-8.
void klt_web_program_ended(int code, const char* report, const char* output);

}  // extern "C"
