// The sound device: plays the blocks of samples the page sends, in order, and tells the page
// every eight render quanta (about 21 ms) how many samples it has played. When no block is waiting it plays
// silence, which is not counted: the count is the clock the program's time follows.
class KltPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.at = 0;  // position in blocks[0]
    this.played = 0;
    this.quanta = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'clear') {
        this.blocks = [];
        this.at = 0;
      } else {
        this.blocks.push(event.data);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.blocks.length) {
      const block = this.blocks[0];
      const n = Math.min(out.length - i, block.length - this.at);
      out.set(block.subarray(this.at, this.at + n), i);
      i += n;
      this.at += n;
      this.played += n;
      if (this.at >= block.length) {
        this.blocks.shift();
        this.at = 0;
      }
    }
    if (i < out.length) out.fill(0, i);
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    if (++this.quanta % 8 === 0) this.port.postMessage(this.played);
    return true;
  }
}

registerProcessor('klt-player', KltPlayer);
