#pragma once

// Library code built for AVX can return with the upper halves of the vector registers still in
// use: Qt's fills (behind QImage::fill and solid fillRect) do. On Intel processors every plain
// SSE instruction after that, scalar float arithmetic included, waits on a merge with those
// halves until the state is cleared: several times slower for a loop like a radial gradient's.
// Float-heavy code of ours that follows such calls clears it first. Costs a few cycles; nothing
// on processors without AVX.
void clearWideVectorState();
