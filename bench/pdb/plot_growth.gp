# Plots compare_symbolizer.py --growth's table: gnuplot -e "data='X.tsv'; out='X.png'" plot_growth.gp
set terminal pngcairo size 1100,560 font ",10"
set output out
set multiplot layout 1,2 title "Load plus one address lookup against the PDB's size (generated program; medians)"
set key below left vertical
set grid
set logscale xy 2
set xlabel "PDB size (MB)"
set format y "%g"

set title "time"
set ylabel "milliseconds"
plot data using 2:3 with linespoints lw 2 pt 7 title "llvm-symbolizer-14 (native, whole process)", \
     data using 2:4 with linespoints lw 2 pt 5 title "Kestrune, lazy open alone (inside the Wine process)", \
     data using 2:5 with linespoints lw 2 pt 9 dt 2 title "Kestrune, every table built at the open"

set title "peak memory"
set ylabel "MB"
plot data using 2:6 with linespoints lw 2 pt 7 title "llvm-symbolizer-14 (whole process, GNU time)", \
     data using 2:7 with linespoints lw 2 pt 5 title "Kestrune, lazy open alone (its growth of pdb_bench's peak)", \
     data using 2:8 with linespoints lw 2 pt 9 dt 2 title "Kestrune, every table built at the open (growth)", \
     data using 2:2 with lines lw 1 lc rgb "gray" title "the file's size"
unset multiplot
