# The audio layer's levels from decoded bytes; seeds are small made-up inputs.
if(TARGET timeline)
  file(MAKE_DIRECTORY ${KORVANTEL_CORPUS}/waveform)
  file(WRITE ${KORVANTEL_CORPUS}/waveform/columns "0A@ 4x Columns of levels drawn from these bytes, any bytes at all 0123456789")
  korvantel_fuzz(WaveformLevelsFuzz WaveformLevelsFuzz.cpp waveform timeline)
endif()
