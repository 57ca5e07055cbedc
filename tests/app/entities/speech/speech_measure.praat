# Measures one rendered WAV file: praat --run speech_measure.praat FILE
# Prints the voiced duration (s), the median F1 and F2 (Hz) and the mean F0 (Hz), formants and F0
# over the middle half of the sound.
form Measure
    sentence File
endform
sound = Read from file: file$
duration = Get total duration
start = duration / 4
stop = 3 * duration / 4
# Five formants below 5 kHz, the usual setting for an adult male voice; pre-emphasis starts at 1 kHz
# instead of 50 Hz because the 8-bit output carries a flat quantisation-noise floor that full
# pre-emphasis lifts above the weak upper spectrum of back vowels, and the linear prediction then
# spends its poles on that noise.
formant = To Formant (burg): 0, 5, 5000, 0.025, 1000
f1 = Get quantile: 1, start, stop, "hertz", 0.5
f2 = Get quantile: 2, start, stop, "hertz", 0.5
selectObject: sound
pitch = To Pitch: 0.01, 60, 400
f0 = Get mean: start, stop, "Hertz"
voiced = Count voiced frames
writeInfoLine: fixed$ (voiced * 0.01, 3), " ", fixed$ (f1, 1), " ", fixed$ (f2, 1), " ", fixed$ (f0, 2)
