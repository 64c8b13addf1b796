#!/usr/bin/env python3
"""A playbook of the collection kobrax.node beside a plain shell loop of
`confnodo --apply`, for 3 and for 50 hosts of the local connection, in turns in the
same run: the wall time of the whole run and per host, medians.

    bench/ansible.py BUILD_DIR [RUNS]        (default 5 runs, after one warm-up)

Each host has an image of its own (kobrax-mkimage) and three settings of its own. Two
cases: "store", every image back to the sample before each run (not timed), so every
host is written; "unchanged", the settings already there, so nothing is written. The
playbook is one task of kobrax.node.confnodo, with Ansible's default of 5 forks; the
loop runs `confnodo --image IMG --apply FILE` for one host after the other, with the
same settings as a JSON file. Ansible runs as the tests run it (tests/ansible/hermetic.py):
its own home, configuration and temporary folders, all in a scratch folder that is
removed at the end.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'ansible'))
sys.dont_write_bytecode = True
from hermetic import Environment  # noqa: E402
from medians import one_run  # noqa: E402

PLAYBOOK = '''- hosts: nodes
  gather_facts: false
  tasks:
    - kobrax.node.confnodo:
        image: "{{ image }}"
        settings: "{{ node_settings }}"
'''
HOST_COUNTS = (3, 50)


def hosts_of(work, count, bin_dir):
    """COUNT hosts in WORK: (name, image, settings file, settings)."""
    hosts = []
    for number in range(1, count + 1):
        name = 'n%02d' % number
        folder = os.path.join(work, name)
        os.makedirs(folder)
        image = os.path.join(folder, 'VRKNODE1.IMG')
        subprocess.run([os.path.join(bin_dir, 'kobrax-mkimage'), image], check=True, capture_output=True)
        settings = {'alias': 'NODO%02d' % number, 'port1.baud': 4800, 'port1.frack': 500}
        settings_file = os.path.join(folder, 'settings.json')
        with open(settings_file, 'w', encoding='utf-8') as f:
            json.dump(settings, f)
        hosts.append((name, image, settings_file, settings))
    return hosts


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir = os.path.join(os.path.abspath(sys.argv[1]), 'bin')
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    confnodo = os.path.join(bin_dir, 'confnodo')
    if not os.access(confnodo, os.X_OK) or not shutil.which('ansible-playbook'):
        print('needs %s (build first) and ansible-playbook (Debian package ansible-core)' % confnodo,
              file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix='kobrax-bench-ansible-')
    try:
        env = Environment(work, collections=os.path.join(ROOT, 'packaging', 'ansible'), bin_dir=bin_dir)
        os.environ.clear()
        os.environ.update(env.variables())
        subprocess.run([os.path.join(bin_dir, 'kobrax-mkimage'), os.path.join(work, 'sample.IMG')],
                       check=True, capture_output=True)
        with open(os.path.join(work, 'sample.IMG'), 'rb') as f:
            sample = f.read()
        playbook = os.path.join(work, 'node.yml')
        with open(playbook, 'w', encoding='utf-8') as f:
            f.write(PLAYBOOK)

        jobs = []  # (hosts, case, label, argv, prepare)
        for count in HOST_COUNTS:
            hosts = hosts_of(os.path.join(work, 'hosts%d' % count), count, bin_dir)
            inventory = os.path.join(work, 'inventory%d.yml' % count)
            with open(inventory, 'w', encoding='utf-8') as f:
                json.dump({'nodes': {'hosts': {name: {'ansible_connection': 'local', 'image': image,
                                                      'node_settings': settings}
                                               for name, image, _, settings in hosts},
                                     'vars': {'ansible_python_interpreter': '{{ ansible_playbook_python }}'}}}, f)
            loop = '; '.join('"%s" --image "%s" --apply "%s" || exit 1' % (confnodo, image, settings_file)
                             for _, image, settings_file, _ in hosts)

            def reset(hosts=hosts):
                for _, image, _, _ in hosts:
                    with open(image, 'wb') as f:
                        f.write(sample)

            for case, prepare in (('store', reset), ('unchanged', None)):
                jobs.append((count, case, 'playbook', ['ansible-playbook', '-i', inventory, playbook], prepare))
                jobs.append((count, case, 'shell loop', ['/bin/sh', '-c', loop], prepare))

        times = {job[:3]: [] for job in jobs}
        for n in range(1 + runs):
            for count, case, label, argv, prepare in jobs:  # in turns: the load falls alike on each
                if prepare:
                    prepare()
                wall, _ = one_run(argv, 0)
                if n:
                    times[(count, case, label)].append(wall)

        print('%d CPUs, %d runs after one warm-up, medians of the wall time' % (os.cpu_count(), runs))
        print('| hosts | case | playbook | per host | shell loop | per host | playbook / loop |')
        print('|---:|---|---:|---:|---:|---:|---:|')
        for count in HOST_COUNTS:
            for case in ('store', 'unchanged'):
                book = statistics.median(times[(count, case, 'playbook')])
                loop = statistics.median(times[(count, case, 'shell loop')])
                print('| %d | %s | %.0f ms | %.1f ms | %.1f ms | %.2f ms | %.0f× |'
                      % (count, case, book, book / count, loop, loop / count, book / loop))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
