# The shell's reader of the toolbar layouts kept in the per-user profile.
set(toolbar_corpus ${KORVANTEL_CORPUS}/toolbar_layout)
file(MAKE_DIRECTORY ${toolbar_corpus})
file(WRITE ${toolbar_corpus}/user "Name59432=Lights\nButtons59432=126,0,57601\nShown59432=1\n")
file(WRITE ${toolbar_corpus}/program "Buttons316=57601,0\nShown311=1\nButtons314=57601,12345\n")
file(WRITE ${toolbar_corpus}/ranges "Name59442=x\nButtons59431=126\nShown316=yes\nButtons130=99999999999\n")
korvantel_fuzz(ToolbarLayoutFuzz ToolbarLayoutFuzz.cpp toolbar_layout apprules)

# The project frame's import of rhythm-game charts.
set(chart_corpus ${KORVANTEL_CORPUS}/rhythm_chart)
file(MAKE_DIRECTORY ${chart_corpus})
file(WRITE ${chart_corpus}/chart "#TITLE:x;\r\n#BPMS:0=120.000;\r\n#NOTES:\r\n     hard:\r\n     1:\r\n     0.5:\r\n1000\r\n0000\r\n,\r\n0101\r\n")
file(WRITE ${chart_corpus}/bad_tempo "#BPMS:0=abc;\nhard:\n\n\n1\n")
file(WRITE ${chart_corpus}/no_tempo "hard:\n\n\n1\n")
korvantel_fuzz(RhythmChartFuzz RhythmChartFuzz.cpp rhythm_chart apprules)
