// The microphone's samples, handed in blocks to the page, which sends them
// to hfamp-remote.
class MicTap extends AudioWorkletProcessor {
  process(inputs) {
    const input = inputs[0];
    if (input && input.length > 0) {
      const left = input[0];
      const right = input.length > 1 ? input[1] : input[0];
      this.port.postMessage([left.slice(), right.slice()]);
    }
    return true;
  }
}
registerProcessor('mic-tap', MicTap);
