#!/bin/sh
# Bevels every picture of a list on a Slurm cluster: each task of the array takes its own share of the list, so the
# tasks together write every output once. The list and the output folder must be on storage every node sees.
#   sbatch --array=1-8 deploy/slurm/border3d.sbatch pictures.txt out/
#SBATCH --job-name=border3d
#SBATCH --cpus-per-task=8
#SBATCH --output=border3d-%A_%a.log
set -eu
list=$1
out=$2
shard=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))
exec border3d-cli --files-from "$list" --shard "$shard/$SLURM_ARRAY_TASK_COUNT" -j "$SLURM_CPUS_PER_TASK" -q -d "$out"
