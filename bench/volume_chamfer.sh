#!/bin/sh
# First and later calls of the 3-D chamfer distances in fresh processes,
# vasko (two libraries: before and after) against scipy, one thread, the
# runs interleaved and each after a pause, so that memory freed by the
# previous process has been handed back as it is between a user's sessions.
# usage: sh bench/volume_chamfer.sh DIR LIB_BEFORE LIB_AFTER [ROUNDS] > out.tsv
# DIR holds {blobs,tubes}_{256,512}.u8 (bench/volume_edt.py makes them).
dir=$1; before=$2; after=$3; rounds=${4:-2}
here=$(dirname "$0")
printf 'round\tcode\tvolume\tn\tmetric\tms (first, later calls)\n'
for round in $(seq "$rounds"); do
  for n in 256 512; do
    for volume in tubes blobs; do
      for metric in cityblock chessboard; do
        for code in before after scipy; do
          sleep 6
          case $code in
            before) ms=$(R_LIBS="$before" OMP_NUM_THREADS=1 taskset -c 3 Rscript "$here/volume_chamfer.R" \
                           "$dir/${volume}_$n.u8" fresh "$n" "$metric" 4) ;;
            after) ms=$(R_LIBS="$after" OMP_NUM_THREADS=1 taskset -c 3 Rscript "$here/volume_chamfer.R" \
                          "$dir/${volume}_$n.u8" fresh "$n" "$metric" 4) ;;
            scipy) m=$metric; [ "$m" = cityblock ] && m=taxicab
                   ms=$(OMP_NUM_THREADS=1 taskset -c 3 /usr/bin/python3 "$here/volume_chamfer.py" \
                          "$dir/${volume}_$n.u8" fresh "$n" "$m" 4) ;;
          esac
          printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$code" "$volume" "$n" "$metric" "$ms"
        done
      done
    done
  done
done
