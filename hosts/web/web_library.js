// The host's calls into the page (see web_bridge.h). `KltPage` is the page's runtime
// (page/klt93-page.js); these functions only move values between it and the program.
mergeInto(LibraryManager.library, {
  klt_web_now_ms: function() {
    return performance.now();
  },

  klt_web_wait__deps: ['$Asyncify'],
  klt_web_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      KltPage.sleep(ms, wakeUp);
    });
  },

  klt_web_next_input: function(a, b, atMs, name, capacity, movesOnly, untilMs) {
    var event = KltPage.nextInput(movesOnly !== 0, untilMs);
    if (!event) return 0;
    HEAP32[a >> 2] = event.a | 0;
    HEAP32[b >> 2] = event.b | 0;
    HEAPF64[atMs >> 3] = event.t;
    stringToUTF8(event.name || '', name, capacity);
    return event.kind;
  },

  klt_web_present: function(rgba, width, height, virtualMs) {
    KltPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, virtualMs);
  },

  klt_web_audio_rate: function() {
    return KltPage.audioRate();
  },

  klt_web_audio_push: function(samples, count) {
    KltPage.audioPush(HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
  },

  klt_web_audio_played: function() {
    return KltPage.audioPlayed();
  },

  klt_web_screenshot: function(name) {
    KltPage.screenshot(UTF8ToString(name));
  },

  klt_web_wait_magazine__deps: ['$Asyncify'],
  klt_web_wait_magazine: function(folder, script, capacity) {
    return Asyncify.handleSleep(function(wakeUp) {
      KltPage.waitMagazine(UTF8ToString(folder)).then(function(scriptPath) {
        stringToUTF8(scriptPath || '', script, capacity);
        wakeUp();
      });
    });
  },

  klt_web_take_quit_request: function() {
    return KltPage.takeQuitRequest() ? 1 : 0;
  },

  klt_web_program_ended: function(code, report, output) {
    KltPage.programEnded(code, UTF8ToString(report), UTF8ToString(output));
  },
});
