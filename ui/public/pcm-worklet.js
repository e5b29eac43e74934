// Mixes the first input to mono and posts it to the page in blocks of 2,048
// samples. Plain script: it is loaded as an audio worklet module from the
// application's own origin, outside the bundle.
const BLOCK_FRAMES = 2048;

class PcmMonoProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(BLOCK_FRAMES);
    this.filled = 0;
  }

  process(inputs) {
    const channels = inputs[0];
    if (!channels || channels.length === 0) return true;
    const count = channels.length;
    const frames = channels[0].length;
    for (let i = 0; i < frames; i += 1) {
      let sum = 0;
      for (let c = 0; c < count; c += 1) sum += channels[c][i];
      this.block[this.filled] = sum / count;
      this.filled += 1;
      if (this.filled === BLOCK_FRAMES) {
        this.port.postMessage(this.block);
        this.block = new Float32Array(BLOCK_FRAMES);
        this.filled = 0;
      }
    }
    // Stay alive between inputs: the graph keeps running while voice listens.
    return true;
  }
}

registerProcessor('pcm-mono', PcmMonoProcessor);
