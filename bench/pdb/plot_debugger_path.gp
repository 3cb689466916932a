# Plots debugger_path.py's table: gnuplot -e "data='X.tsv'; out='X.png'" plot_debugger_path.gp
# With before='Y.tsv' as well, an earlier run's extras are drawn beside, dashed.
set terminal pngcairo size 1100,560 font ",10"
set output out
set multiplot layout 1,2 title "What the PDB adds to the launch to the first stop, against the PDB's size (generated program; medians)"
set key below left vertical
set grid
set logscale xy 2
set xlabel "PDB size (MB)"
set format y "%g"

set title "extra time to the first stop"
set ylabel "milliseconds"
plot data using 2:7 with linespoints lw 2 pt 5 title "kdrive: with the PDB minus without", \
     data using 2:15 with linespoints lw 2 pt 9 title "kestrune.exe over the pipe: with minus without", \
     data using 2:3 with linespoints lw 2 pt 7 title "llvm-symbolizer-14: load + one lookup (native, whole process)", \
     data using 2:($3*2) with lines lw 1 dt 2 lc rgb "gray40" title "target: 2x llvm-symbolizer", \
     (exists("before") ? before : data) using 2:(exists("before") ? $7 : 1/0) with linespoints lw 1 dt 3 pt 4 lc 1 title (exists("before") ? "kdrive before (whole tables built at launch)" : ""), \
     (exists("before") ? before : data) using 2:(exists("before") ? $15 : 1/0) with linespoints lw 1 dt 3 pt 8 lc 2 title (exists("before") ? "kestrune.exe before" : "")

set title "extra peak memory"
set ylabel "MB"
plot data using 2:11 with linespoints lw 2 pt 5 title "kdrive: peak with the PDB minus without", \
     data using 2:19 with linespoints lw 2 pt 9 title "kestrune.exe: peak with minus without", \
     data using 2:4 with linespoints lw 2 pt 7 title "llvm-symbolizer-14: its whole process's peak", \
     data using 2:($2*0.5) with lines lw 1 dt 2 lc rgb "gray40" title "target: 0.5x the PDB file", \
     data using 2:2 with lines lw 1 lc rgb "gray" title "the PDB file's size", \
     (exists("before") ? before : data) using 2:(exists("before") ? $11 : 1/0) with linespoints lw 1 dt 3 pt 4 lc 1 title (exists("before") ? "kdrive before" : ""), \
     (exists("before") ? before : data) using 2:(exists("before") ? $19 : 1/0) with linespoints lw 1 dt 3 pt 8 lc 2 title (exists("before") ? "kestrune.exe before" : "")
unset multiplot
