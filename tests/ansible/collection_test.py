#!/usr/bin/env python3
"""The Ansible collection kobrax.node as a sysop uses it.

    collection_test.py collection WORK SOURCE_DIR VERSION
        the modules compile, ansible-doc reads their documents, ansible-galaxy builds
        the collection and installs it, ansible-doc finds it where it was installed
    collection_test.py local WORK SOURCE_DIR BIN_DIR
        ansible-playbook against three hosts of the local connection, three images
    collection_test.py modules WORK SOURCE_DIR BIN_DIR
        the modules' cases in a table, each a task of one playbook on a local host
    collection_test.py ssh WORK SOURCE_DIR BIN_DIR
        the same against one host over SSH, to an sshd the test starts (status 77,
        skipped, only when sshd cannot run here)

Everything Ansible, ssh and the programs write stays in WORK (made anew, removed when
the case passed): a home, the temporary directories, the configuration, the host keys.
"""

import json
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hermetic import Checks, Environment  # noqa: E402
import modulecases  # noqa: E402
import plays  # noqa: E402
import sshd  # noqa: E402

COLLECTION = os.path.join('packaging', 'ansible')
GUIDE = os.path.join('doc', 'command-line.md')
GUIDE_SECTION = '## Many nodes from one place: the Ansible collection `kobrax.node`'
MODULES = ('confnodo', 'prepcar')
# The sanity tests of ansible-test that need nothing from the network (the others want
# pip to fetch their linters).
SANITY = ('action-plugin-docs', 'compile', 'empty-init', 'future-import-boilerplate', 'line-endings',
          'metaclass-boilerplate', 'no-assert', 'no-basestring', 'no-dict-iteritems', 'no-get-exception',
          'no-illegal-filenames', 'no-main-display', 'no-smart-quotes', 'no-unicode-literals',
          'replace-urlopen', 'shebang', 'symlinks', 'use-argspec-type-path', 'use-compat-six')


def guide_examples(source):
    """The YAML blocks of the guide's section on the collection: inventory, playbook."""
    with open(os.path.join(source, GUIDE), encoding='utf-8') as f:
        text = f.read()
    section = text.split(GUIDE_SECTION, 1)[-1] if GUIDE_SECTION in text else ''
    section = section.split('\n## ', 1)[0]
    return [block.split('\n```', 1)[0] for block in section.split('```yaml\n')[1:]]


def collection_case(work, source, version):
    checks = Checks('collection')
    tree = os.path.join(source, COLLECTION)
    env = Environment(work, collections=tree)
    node = os.path.join(tree, 'ansible_collections', 'kobrax', 'node')

    for path in [os.path.join(node, 'plugins', 'modules', m + '.py') for m in MODULES] + \
            [os.path.join(node, 'plugins', 'module_utils', m + '.py') for m in ('nodetools', 'keydigits')]:
        result = env.run([sys.executable, '-m', 'py_compile', path],
                         extra={'PYTHONPYCACHEPREFIX': os.path.join(work, 'pycache')})
        checks.equal('py_compile ' + os.path.basename(path), 0, result.returncode, result.stderr)

    with open(os.path.join(node, 'galaxy.yml'), encoding='utf-8') as galaxy:
        versions = [line.split(':', 1)[1].strip() for line in galaxy if line.startswith('version:')]
    checks.equal('galaxy.yml version, the tool set\'s', [version], versions)

    def documented(where, what):
        for module in MODULES:
            result = env.run(['ansible-doc', 'kobrax.node.' + module])
            checks.equal('%s: ansible-doc %s, status' % (where, module), 0, result.returncode, result.stderr)
            checks.contains('%s: ansible-doc %s' % (where, module),
                            'KOBRAX.NODE.%s' % module.upper(), result.stdout)
            checks.lacks('%s: ansible-doc %s, standard error' % (where, module), 'ERROR', result.stderr)
            checks.contains('%s: ansible-doc %s, the collection\'s path' % (where, module), what, result.stdout)
        listed = env.run(['ansible-doc', '-l', 'kobrax.node'])
        for module in MODULES:
            checks.contains(where + ': ansible-doc -l', 'kobrax.node.' + module, listed.stdout)

    documented('the tree', node)

    # The guide's inventory and playbook, as a sysop copies them, are what Ansible takes.
    examples = guide_examples(source)
    checks.equal('the guide\'s YAML blocks (inventory, playbook)', 2, len(examples))
    if len(examples) == 2:
        inventory, playbook = os.path.join(work, 'nodes.yml'), os.path.join(work, 'node.yml')
        for path, text in zip((inventory, playbook), examples):
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        result = env.run(['ansible-inventory', '-i', inventory, '--list'])
        checks.equal('the guide\'s inventory, status', 0, result.returncode, result.stderr)
        checks.lacks('the guide\'s inventory', 'WARNING', result.stderr)
        try:
            listed = json.loads(result.stdout)
        except ValueError:
            listed = {}
        checks.equal('the guide\'s inventory: its nodes', ['nodo1.example.org', 'nodo2.example.org'],
                     sorted(listed.get('nodes', {}).get('hosts', [])))
        result = env.run(['ansible-playbook', '-i', inventory, playbook, '--syntax-check'])
        checks.equal('the guide\'s playbook: --syntax-check, status', 0, result.returncode,
                     result.stdout + result.stderr)

    # ansible-test writes into the collection it tests: a copy of it, in WORK, in a git
    # repository of its own (ansible-test takes the files git knows, and the build
    # folder may be one git ignores).
    copy = os.path.join(work, 'sanity', 'ansible_collections', 'kobrax', 'node')
    shutil.copytree(node, copy, ignore=shutil.ignore_patterns('__pycache__'))
    for git in (['git', 'init', '-q'], ['git', 'add', '-A']):
        result = env.run(git, cwd=copy)
        checks.equal(' '.join(git) + ', status', 0, result.returncode, result.stderr)
    args = ['ansible-test', 'sanity', '--python', '%d.%d' % sys.version_info[:2]]
    for test in SANITY:
        args += ['--test', test]
    result = env.run(args, cwd=copy)
    checks.equal('ansible-test sanity, status', 0, result.returncode, result.stdout + result.stderr)
    checks.lacks('ansible-test sanity', 'All targets skipped', result.stdout + result.stderr)

    # Built from the tree into WORK, installed from the tarball into a directory of its own.
    built = os.path.join(work, 'built')
    result = env.run(['ansible-galaxy', 'collection', 'build', '--output-path', built, node])
    checks.equal('ansible-galaxy collection build, status', 0, result.returncode, result.stderr + result.stdout)
    tarball = os.path.join(built, 'kobrax-node-%s.tar.gz' % version)
    checks.true('the collection\'s tarball ' + tarball, os.path.isfile(tarball))
    installed = os.path.join(work, 'installed')
    result = env.run(['ansible-galaxy', 'collection', 'install', '--offline', '-p', installed, tarball])
    checks.equal('ansible-galaxy collection install, status', 0, result.returncode, result.stderr + result.stdout)
    env.collections = installed
    documented('installed', os.path.join(installed, 'ansible_collections', 'kobrax', 'node'))
    listed = env.run(['ansible-galaxy', 'collection', 'list', '-p', installed])
    checks.contains('ansible-galaxy collection list', 'kobrax.node %s' % version,
                    ' '.join(listed.stdout.split()))
    return checks.finish()


def play_case(kind, work, source, bin_dir):
    env = Environment(work, collections=os.path.join(source, COLLECTION), bin_dir=bin_dir)
    if kind == 'modules':
        return modulecases.run_cases(env, bin_dir)
    if kind == 'ssh':
        server = sshd.start(env, os.path.join(work, 'ssh'))
        if isinstance(server, str):
            print('skipped: ' + server)
            return 77
        try:
            hosts = [plays.Host('n4', server.inventory_vars(), env.work, bin_dir, over_ssh=True)]
            return plays.run_all(env, hosts, 'ssh')
        finally:
            server.stop()
    hosts = [plays.Host(name, {'ansible_connection': 'local'}, env.work, bin_dir)
             for name in ('n1', 'n2', 'n3')]
    return plays.run_all(env, hosts, 'local')


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ('collection', 'local', 'modules', 'ssh'):
        print(__doc__, file=sys.stderr)
        return 2
    missing = [p for p in ('ansible-playbook', 'ansible-doc', 'ansible-galaxy')
               if not shutil.which(p, path='/usr/local/bin:/usr/bin:/bin')]
    if missing:
        print('FAIL: %s not installed (tools/install-deps.sh test installs ansible-core)'
              % ', '.join(missing), file=sys.stderr)
        return 1
    case, work, source, last = sys.argv[1:]
    os.umask(0o022)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if case == 'collection':
        status = collection_case(work, source, last)
    else:
        status = play_case(case, work, source, last)
    # Kept, and named, when the case failed; removed when it passed.
    if status == 1:
        print('the files of the case are kept in ' + work, file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == '__main__':
    sys.exit(main())
